/*
 * Drives hold-to-talk on a real chat screen, with scripted audio and speech backends installed and
 * the dev server answering chat requests. Each test slot begins with openScreen, which waits for
 * stored rows and switches the bar to voice mode. speak then presses, feeds a partial recognition
 * and releases, leaving the review overlay with its send button enabled. cleanup waits for the
 * screen to go idle before deleting it, then waits for pool tasks and uninstalls the backends.
 * Only after that is the temporary home removed.
 */
#include "chat/QVChatVoiceInput.h"
#include "chat/QVChatVoiceRecordBtn.h"
#include "chat/QVChatVoiceRecordView.h"
#include "chat/QVMavroViewController.h"
#include "services/QVLayout.h"
#include "services/QVNetworkAvailable.h"

#include "kit/ui/Button.h"
#include "kit/security/FileKeychain.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Keyboard.h"
#include "kit/security/Keychain.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "kit/testing/ScriptedSpeechBackend.h"
#include "support/ServiceSettings.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "tools/devserver/DevServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtTest>

namespace {
// The same path is used to set replies and to read recorded requests.
const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");

// A point in the view's own coordinates, halfway across and down, used as the touch position.
QPoint middle(const kit::View* view)
{
    return {int(view->frame().width / 2), int(view->frame().height / 2)};
}
} // namespace

// Hold-to-talk in the AI chat: the voice input on the real screen and its send road.
class MavroVoiceTest final : public QObject {
    Q_OBJECT
    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    // Held as QPointer so cleanup can tell whether the screen still exists.
    QPointer<QVMavroViewController> screen;
    QVChatVoiceInput* voice = nullptr;
    QPointer<kit::LongPressGestureRecognizer> hold;
    std::shared_ptr<kit::testing::ScriptedAudioBackend> audio;
    std::shared_ptr<kit::testing::ScriptedSpeechBackend> speech;

    QVChatVoiceRecordView* overlay() const { return voice->chatVoiceV(); }

    void openScreen()
    {
        window = std::make_unique<kit::Window>();
        screen = new QVMavroViewController;
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The stored rows are in: until then a hold starts no recording.
        QTRY_VERIFY_WITH_TIMEOUT(screen->rightButton->isUserInteractionEnabled(), waits::kLoadMs);
        voice = screen->chatVoice;
        QVERIFY(voice);
        // Exactly one long-press recognizer must sit on the voice button. Its minimum press is cut
        // to 0.01 s so a press begins almost at once.
        const auto holds = screen->chatVoiceBtn->findChildren<kit::LongPressGestureRecognizer*>();
        QCOMPARE(holds.size(), 1);
        hold = holds.front();
        hold->setMinimumPressDuration(0.01);
        // The tapped button's tag becomes 1 in voice mode, which is the state every test starts
        // from.
        touch::tap(screen->chatBtn, middle(screen->chatBtn));
        QTRY_COMPARE(screen->chatBtn->tag(), 1);
    }

    void pressTalk()
    {
        touch::press(screen->chatVoiceBtn, middle(screen->chatVoiceBtn));
        // Waiting for Began ensures the hold has really started before the test releases or feeds
        // speech.
        QTRY_COMPARE(hold->state(), kit::GestureRecognizer::State::Began);
    }
    void releaseTalk() { touch::release(screen->chatVoiceBtn, middle(screen->chatVoiceBtn)); }

    // Holds, hears `words`, lets go and waits for the review.
    void speak(const QString& words)
    {
        pressTalk();
        // A recognition exists only after the hold starts recording. The overlay must show the
        // partial words before release.
        QTRY_VERIFY(speech->lastRecognition());
        speech->lastRecognition()->sendPartial(words);
        QTRY_COMPARE(overlay()->chatTextV->text(), words);
        releaseTalk();
        // The send button turning interactive marks the review as ready.
        QTRY_VERIFY(overlay()->chatSend->isUserInteractionEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }
    void init()
    {
        // Any warning matching "second tap" fails the current test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("second tap")));
        home = TempHome::withLanguage(QStringLiteral("en"));
        // Replies and recorded requests are cleared so that per-test request counts start from
        // zero.
        server.clearReplies();
        server.clearRequests();
        audio = std::make_shared<kit::testing::ScriptedAudioBackend>();
        speech = std::make_shared<kit::testing::ScriptedSpeechBackend>();
        // Installed before any screen is built, so the screen records and recognizes through the
        // scripted backends.
        kit::AudioBackend::install(audio);
        kit::SpeechBackend::install(speech);
        networkAvailable = true;
    }
    void cleanup()
    {
        // Waits up to 10 s for any pending answer to finish before the screen is deleted.
        if (screen)
            QTRY_VERIFY_WITH_TIMEOUT(screen->rightButton->isUserInteractionEnabled(), waits::bound(10000));
        delete screen.data();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        kit::AudioBackend::install(nullptr);
        kit::SpeechBackend::install(nullptr);
        home.reset();
    }

    // Voice mode gives the chat's table its height above the tab bar and the 50-point bar.
    void voiceModeLayout()
    {
        openScreen();
        const double H = kScreenHeight();
        // The table fills the screen minus the navigation bar (status + 44), the 50-point bar and
        // the tab bar (inset + 49). For example, with H = 667, a 20-point status bar and no inset,
        // that leaves 667 − 64 − 50 − 49 = 504.
        QCOMPARE(screen->chatTabV->frame().height, H - (statusBarHeight() + 44) - 50 - (bottomSafeAreaInset() + 49));
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        QCOMPARE(screen->chatV->frame().height, 50.0);
        // The stop button's top sits 22 above the bar plus its own 42-point height.
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 22 - 42);
        QVERIFY(!screen->chatVoiceBtn->isViewHidden());
        QVERIFY(screen->chatTextV->isViewHidden());

        // A short hold with nothing heard: the overlay goes 0.6 s later and the bar stays as it was.
        const kit::Rect bar = screen->chatV->frame();
        pressTalk();
        QVERIFY(voice->chatOrVoice());
        QVERIFY(screen->chatOrVoice);
        releaseTalk();
        // QTRY waits out the 0.6 s delay before the overlay goes.
        QTRY_VERIFY(!voice->chatOrVoice());
        QVERIFY(!overlay()->superview());
        QVERIFY(!screen->chatOrVoice);
        QCOMPARE(screen->chatV->frame(), bar);
        QVERIFY(screen->chatModels.empty());
    }

    // Sent from the overlay, the words take the ordinary road even without a network; while the
    // answer is under way a hold does nothing at all.
    void spokenQuestionTakesTheSendRoad()
    {
        server.setReply(kChatPath, {200, QJsonDocument(QJsonObject{{QStringLiteral("result"), QStringLiteral("Hi there")}}).toJson()});
        openScreen();
        // The network is turned off only after opening, so the send must go through regardless.
        networkAvailable = false;
        speak(QStringLiteral("hello world"));
        touch::tap(overlay()->chatSend, middle(overlay()->chatSend));
        QVERIFY(!voice->chatOrVoice());
        QVERIFY(!screen->chatOrVoice);
        // The spoken question is third from last, with the two rows added alongside it following.
        QVERIFY(screen->chatModels.size() >= 3);
        QCOMPARE(screen->chatModels[screen->chatModels.size() - 3]->content, QStringLiteral("hello world"));
        // The right button stays disabled while the answer is pending.
        QVERIFY(!screen->rightButton->isUserInteractionEnabled());

        // During the pending answer, a hold plays no sound and shows no overlay.
        const int sounds = int(audio->playedSounds().size());
        pressTalk();
        QCOMPARE(int(audio->playedSounds().size()), sounds);
        QVERIFY(!overlay()->superview());
        releaseTalk();

        // Exactly one chat request goes out, and its last message carries the spoken words.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kChatPath).size(), 1, waits::kSaveMs);
        const QJsonArray messages = server.requests(kChatPath).front().json[QLatin1String("messages")].toArray();
        QCOMPARE(messages.last()[QLatin1String("content")].toString(), QStringLiteral("hello world"));
    }

    // With the overlay up the keyboard moves the overlay, not the chat's input bar.
    void keyboardOverOverlayLeavesInputBar()
    {
        openScreen();
        speak(QStringLiteral("hello"));
        const kit::Rect bar = screen->chatV->frame();
        const kit::Rect table = screen->chatTabV->frame();
        const double H = kScreenHeight();
        // With a 300-point keyboard, the overlay's send button moves to 86 above it, while the bar
        // and table keep their frames.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, kit::Rect{0, H - 300, kScreenWidth(), 300});
        QCOMPARE(overlay()->chatSend->frame().y, H - 300 - 86);
        QCOMPARE(screen->chatV->frame(), bar);
        QCOMPARE(screen->chatTabV->frame(), table);
        saveSnapshot(window.get(), QStringLiteral("voice-chat-keyboard"));
        kit::Keyboard::post(kit::Keyboard::willHideNotification, kit::Rect{0, H, kScreenWidth(), 300});
        QCOMPARE(screen->chatV->frame(), bar);
        // Cancelling leaves voice input and adds no rows.
        touch::tap(overlay()->chatCancel, middle(overlay()->chatCancel));
        QVERIFY(!screen->chatOrVoice);
        QVERIFY(screen->chatModels.empty());
    }
};

QTEST_MAIN(MavroVoiceTest)
#include "tst_mavrovoice.moc"
