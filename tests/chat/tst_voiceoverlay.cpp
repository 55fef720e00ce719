/*
 * These tests check QVChatVoiceRecordView on a 414 by 896 screen profile that is set once for the
 * whole case. construction checks frames derived from the width and from fixed offsets.
 * bubbleFitting drives the bubble through a short text, a capped long text and an emptied text.
 * buttons taps cancel or send and checks the block that runs and the reset afterwards. toReviewing
 * sets up the post-release state by hand so no recording is needed, and centreOf gives a tap point
 * in a view's own coordinates.
 */
#include "chat/QVChatVoiceRecordBtn.h"
#include "chat/QVChatVoiceRecordView.h"
#include "services/QVLayout.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>

using kit::Rect;

namespace {
// The order follows the reviewing state: text shown, V2 shown in place of V1, the edit hint and
// bubble shown, the bubble fitted with fitBubbleGrowing, and then text, cancel and send made
// touchable.
void toReviewing(QVChatVoiceRecordView& overlay, const QString& text)
{
    overlay.chatTextV->setText(text);
    overlay.chatAnimateImageV1->setViewHidden(true);
    overlay.chatAnimateImageV2->setViewHidden(false);
    overlay.chatShowImageV->setViewHidden(false);
    overlay.chatTextButton->setViewHidden(false);
    overlay.fitBubbleGrowing();
    overlay.chatTextV->setUserInteractionEnabled(true);
    overlay.chatCancel->setUserInteractionEnabled(true);
    overlay.chatSend->setUserInteractionEnabled(true);
}

// This uses only the frame's size, so the point is local to the view, and the taps below pass it
// together with that same view.
QPoint centreOf(const kit::View* view)
{
    const Rect f = view->frame();
    return {int(f.width / 2), int(f.height / 2)};
}
} // namespace

// The overlay on a 414-point-wide screen (the 375-point one is what the chat tests use).
class VoiceOverlayTest final : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    // initTestCase runs once before every test, so the profile is current before any overlay is
    // built, and the frames below are checked against 414 and 896.
    void initTestCase()
    {
        kit::ScreenProfile profile;
        profile.width = 414;
        profile.height = 896;
        kit::ScreenProfile::setCurrent(profile);
        home = TempHome::withLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase()
    {
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void construction()
    {
        QVChatVoiceRecordView overlay(Rect{0, 0, kScreenWidth(), kScreenHeight()});
        // The bottom panel scales 124 points by the width: 414 / 375 × 124 ≈ 136.9, so it starts
        // at about 759.1.
        const double W = 414;
        const double bottom = W / 375 * 124;
        QCOMPARE(overlay.chatVoiceView->frame(), (Rect{0, 896 - bottom, W, bottom}));
        QVERIFY(qAbs(bottom - 136.9) < 0.05);
        // The 52 by 76 buttons sit 52 points above the panel, at about 759.1 − 52 − 76 = 631.1.
        // Cancel is 45 from the left and send is 45 from the right, at x 414 − 97 = 317.
        const double buttonsTop = 896 - bottom - 52 - 76;
        QCOMPARE(overlay.chatCancel->frame(), (Rect{45, buttonsTop, 52, 76}));
        QCOMPARE(overlay.chatSend->frame(), (Rect{W - 45 - 52, buttonsTop, 52, 76}));
        QCOMPARE(overlay.chatCancel->textLabel()->text(), QStringLiteral("Cancel"));
        QCOMPARE(overlay.chatSend->textLabel()->text(), QStringLiteral("Send"));
        // The label takes the button's last 18 points, from y 58 to 76.
        QCOMPARE(overlay.chatSend->textLabel()->frame(), (Rect{0, 58, 52, 18}));
        QVERIFY(!overlay.chatCancel->isUserInteractionEnabled());
        QVERIFY(!overlay.chatSend->isUserInteractionEnabled());

        // The edit hint takes its picture's size, 19 points from the right, 4 above send.
        const Rect hint = overlay.chatShowImageV->frame();
        QVERIFY(hint.width > 0 && hint.height > 0);
        QCOMPARE(hint.maxX(), W - 19);
        QCOMPARE(hint.maxY(), buttonsTop - 4);
        QVERIFY(overlay.chatShowImageV->isViewHidden());

        const Rect bubble = overlay.chatTextButton->frame();
        // The 320 by 95 bubble is centred and ends 12 points above the hint. Its text is inset 20
        // left and 16 top, giving 280 = 320 − 40 and 63 = 95 − 32.
        QCOMPARE(bubble.size(), (kit::Size{320, 95}));
        QCOMPARE(bubble.midX(), W / 2);
        QCOMPARE(bubble.maxY(), hint.y - 12);
        QVERIFY(overlay.chatTextButton->isViewHidden());
        QCOMPARE(overlay.chatTextV->frame(), (Rect{20, 16, 280, 63}));
        QVERIFY(!overlay.chatTextV->isUserInteractionEnabled());

        QCOMPARE(overlay.chatAnimateImageV1->frame().midX(), W / 2);
        // The listening picture ends 49 points above the buttons and has five frames.
        QCOMPARE(overlay.chatAnimateImageV1->frame().maxY(), buttonsTop - 49);
        QCOMPARE(overlay.chatAnimateImageV1->animationImages().size(), size_t(5));
        QVERIFY(!overlay.chatAnimateImageV1->isViewHidden());
        QVERIFY(!overlay.chatAnimateImageV1->isAnimating());
        // V2, 44 by 29, sits 4 points above the bubble's left edge.
        QCOMPARE(overlay.chatAnimateImageV2->frame(), (Rect{bubble.x, bubble.y - 4 - 29, 44, 29}));
        QVERIFY(overlay.chatAnimateImageV2->isViewHidden());
    }

    // The bubble follows its text: a short one makes it lower than 95, a long one stops at the
    // cap below the top bar and scrolls to its end; an emptied edit goes back to 95.
    void bubbleFitting()
    {
        kit::Window window;
        window.makeKeyAndVisible();
        auto* shown = new QVChatVoiceRecordView(Rect{0, 0, kScreenWidth(), kScreenHeight()});
        window.addSubview(shown);
        QVChatVoiceRecordView& overlay = *shown;
        const double hintTop = overlay.chatShowImageV->frame().y;
        // The cap runs from 12 above the hint up to 40 below the status bar plus the 44-point top
        // bar, so a capped bubble's top is at statusBarHeight() + 84.
        const double cap = hintTop - 12 - (statusBarHeight() + 44) - 40;

        toReviewing(overlay, QStringLiteral("hello"));
        const Rect shortBubble = overlay.chatTextButton->frame();
        QVERIFY(shortBubble.height < 95);
        QCOMPARE(shortBubble.maxY(), hintTop - 12);
        // The text view keeps 32 points of inset in every height, just as 63 sits inside 95.
        QCOMPARE(overlay.chatTextV->frame().height, shortBubble.height - 32);
        QCOMPARE(overlay.chatAnimateImageV2->frame().y, shortBubble.y - 4 - 29);

        QString longText;
        for (int i = 0; i < 60; ++i)
            longText += QStringLiteral("open the door and read the message again ");
        overlay.chatTextV->setText(longText);
        overlay.fitBubbleGrowing();
        QCOMPARE(overlay.chatTextButton->frame().height, cap);
        QCOMPARE(overlay.chatTextButton->frame().y, statusBarHeight() + 44 + 40);
        // Text beyond the cap leaves the height unchanged and scrolls the text view, so its offset
        // is above zero.
        overlay.chatTextV->setText(longText + QStringLiteral("the end"));
        overlay.fitBubbleGrowing();
        QCOMPARE(overlay.chatTextButton->frame().height, cap);
        QVERIFY(overlay.chatTextV->contentOffsetY() > 0);

        overlay.chatTextV->setText(QString());
        // fitBubbleAfterEdit on empty text restores 95, whereas fitBubbleGrowing let "hello" go
        // lower.
        overlay.fitBubbleAfterEdit();
        QCOMPARE(overlay.chatTextButton->frame().height, 95.0);
        QCOMPARE(overlay.chatTextV->frame().height, 63.0);
        QCOMPARE(overlay.chatTextButton->frame().maxY(), hintTop - 12);
    }

    // Cancel empties the text, send keeps it for its block; both leave the window and reset.
    void buttons_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("cancel") << false;
        QTest::newRow("send") << true;
    }
    void buttons()
    {
        QFETCH(bool, send);
        kit::Window window;
        window.makeKeyAndVisible();
        auto* overlay = new QVChatVoiceRecordView(Rect{0, 0, kScreenWidth(), kScreenHeight()});
        window.addSubview(overlay);
        toReviewing(*overlay, QStringLiteral("hello world"));
        overlay->chatSendBlock = [] {};
        QString textAtBlock;
        int cancels = 0;
        int sends = 0;
        // Each block records the field's text at the moment it runs: cancel has emptied it by
        // then, and send has not.
        overlay->chatCancelBlock = [&] { ++cancels, textAtBlock = overlay->chatTextV->text(); };
        overlay->chatSendBlock = [&] { ++sends, textAtBlock = overlay->chatTextV->text(); };
        saveSnapshot(&window, QStringLiteral("voice-overlay-reviewing"));

        QVChatVoiceRecordBtn* button = send ? overlay->chatSend : overlay->chatCancel;
        touch::tap(button, centreOf(button));
        QCOMPARE(sends, send ? 1 : 0);
        QCOMPARE(cancels, send ? 0 : 1);
        QCOMPARE(textAtBlock, send ? QStringLiteral("hello world") : QString());
        // Either tap removes the overlay from the window.
        QVERIFY(!overlay->superview());
        // Ready for the next recording: listening picture, hidden 95-point bubble, nothing touchable.
        QVERIFY(!overlay->chatAnimateImageV1->isViewHidden());
        QVERIFY(overlay->chatAnimateImageV2->isViewHidden());
        QVERIFY(overlay->chatTextButton->isViewHidden());
        QVERIFY(overlay->chatShowImageV->isViewHidden());
        QCOMPARE(overlay->chatTextButton->frame().height, 95.0);
        QVERIFY(!overlay->chatSend->isUserInteractionEnabled());
        QVERIFY(!overlay->chatCancel->isUserInteractionEnabled());
        QVERIFY(!overlay->chatTextV->isUserInteractionEnabled());
        delete overlay;
    }

    void listeningSnapshot()
    {
        kit::Window window;
        window.makeKeyAndVisible();
        auto* overlay = new QVChatVoiceRecordView(Rect{0, 0, kScreenWidth(), kScreenHeight()});
        window.addSubview(overlay);
        // The listening state only starts V1; the bubble, hint and V2 stay hidden for the
        // snapshot.
        overlay->chatAnimateImageV1->startAnimating();
        QVERIFY(overlay->chatAnimateImageV1->isAnimating());
        saveSnapshot(&window, QStringLiteral("voice-overlay-listening"));
    }
};

QTEST_MAIN(VoiceOverlayTest)
#include "tst_voiceoverlay.moc"
