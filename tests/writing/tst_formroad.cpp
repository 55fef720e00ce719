// The form road, run on real forms against the devserver: failures, the reveal's ticks, the
// history record, copy, one generation at a time, the input checks, the menu rows, and the
// forms' pictures while idle, generating and answered.
#include "FormFixture.h"

#include "services/QVAnswerLimit.h"
#include "services/QVLayout.h"
#include "services/QVTimer.h"
#include "support/AnimationsOn.h"
#include "support/Snapshot.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "widgets/QVTextView.h"
#include "writing/QVArticleView.h"
#include "writing/QVArticleViewController.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVEmailViewController.h"
#include "writing/QVFestivalViewController.h"
#include "writing/QVMonstellationViewController.h"
#include "writing/QVNormalContentViewController.h"
#include "writing/QVStoryViewController.h"
#include "writing/QVTrViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include <QPainter>
#include <QPainterPath>

using namespace formfixture;

namespace {

// Turns a Latin-1 key into its localized string, so every key passed here, including the toast
// keys in inputChecks (converted with toLatin1), must be plain Latin-1 text.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

// Builds the free-text form these tests use most: type 2 with the categoryBigTitle1-5 title. Its
// answers are filed under the history key "zongjie", as the history checks below read it. It
// serves as a ready form in several tests and as a Factory in inputChecks.
QVNormalContentViewController* summaryForm()
{
    auto* form = new QVNormalContentViewController;
    form->type = 2;
    form->setTitle(L("categoryBigTitle1-5"));
    return form;
}

// What a person sees of a form now: the result text, and whether it is generating.
QString seenNow(const QVFormRoadViewController* form)
{
    // The suffix comes from the busy flag alone, so the reveal's last tick shows as the same text
    // turning from " / generating" to " / idle", for example "a / generating".
    return form->resultTextV->text() + (form->busy ? QStringLiteral(" / generating") : QStringLiteral(" / idle"));
}

// Stops the reveal's own ticking once it has begun, so the test ticks it by hand; null when no
// reveal began.
std::shared_ptr<QVTimer> holdReveal(QVFormRoadViewController* form)
{
    // qWaitFor gives up after its default timeout if wordsTimer is never set, which is the case
    // when a generation fails before any reveal. After invalidate() the timer no longer fires on
    // its own, and each timerStart() call below is one manual tick. The returned shared_ptr keeps
    // the timer object alive even once the form drops its own wordsTimer.
    if (!QTest::qWaitFor([form] { return bool(form->wordsTimer); }))
        return nullptr;
    auto timer = form->wordsTimer;
    timer->appleTimer->invalidate();
    return timer;
}

} // namespace

// Needed so devserver::Reply can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(devserver::Reply)

class TestFormRoad : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole class: one dev server for every test, the services pointed at it,
    // and animations off so frames and visibility settle at once. quickSecondClickClosesTheList
    // turns animations back on for its own run.
    void initTestCase()
    {
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }
    // QtTest calls this before each test function and before each data row, so replies set and
    // requests logged by an earlier row never leak into the next one.
    void init() { server.reset(); }

    // Any failure: the failure text in a box of 30 + 50 + 8, the header 8 below it, controls back,
    // nothing filed.
    void failures_data()
    {
        // chats is the number of chat requests the row expects: 0 when the token step fails,
        // because the chat is then never sent, and 1 when the failure comes from the chat itself.
        QTest::addColumn<QString>("path");
        QTest::addColumn<devserver::Reply>("reply");
        QTest::addColumn<int>("chats");
        // The default status is 200, so most rows fail on the body alone and not on the HTTP
        // status.
        auto json = [](const QByteArray& body, int status = 200) { return devserver::Reply{status, body}; };
        // A well-formed answer whose connection is cut mid-reply, so the failure comes from the
        // transport and not from the body.
        devserver::Reply dropped = answer(QStringLiteral("a long answer that is cut"));
        dropped.dropConnection = true;
        QTest::newRow("token refused") << kTokenPath << json("{\"error\":\"invalid_client\"}", 401) << 0;
        // An error field counts as a failure even when an access_token is present next to it.
        QTest::newRow("token error text") << kTokenPath << json("{\"error\":\"x\",\"access_token\":\"t\"}") << 0;
        QTest::newRow("token not JSON") << kTokenPath << json("<html>") << 0;
        QTest::newRow("no token") << kTokenPath << json("{\"expires_in\":1}") << 0;
        QTest::newRow("chat status 500") << kChatPath << json("{\"result\":\"x\"}", 500) << 1;
        QTest::newRow("chat without result") << kChatPath << json("{\"error_code\":18}") << 1;
        QTest::newRow("result not text") << kChatPath << json("{\"result\":7}") << 1;
        QTest::newRow("chat dropped") << kChatPath << dropped << 1;
        // One character past QVAnswerLimit::kMaxLength is refused like any other failure, and the
        // chat request still counts as sent.
        QTest::newRow("answer past its bound") << kChatPath << answer(QString(QVAnswerLimit::kMaxLength + 1, u'x')) << 1;
    }
    // Every row goes through the same path: the button locks the form, the reply fails, and the
    // form must come back fully usable with the failure text shown and no history written.
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(devserver::Reply, reply);
        QFETCH(int, chats);
        FormWorld world;
        server.setReply(path, reply);
        auto* form = summaryForm();
        QVERIFY(world.push(form));
        QVERIFY(form->resultV->isViewHidden());
        // Pressing generate locks the input and clean controls right away and switches the title
        // to the creating text, before any reply arrives.
        form->createBtnClick();
        QVERIFY(!form->inputTextV->isUserInteractionEnabled());
        QVERIFY(!form->cleanBtn->isUserInteractionEnabled());
        QCOMPARE(form->createBtn->currentTitle(), L("allCreatingBtnTitle"));
        // Waits until the busy flag clears, bounded by waits::kReplyMs, so a reply that never ends
        // fails the row instead of hanging it.
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
        QCOMPARE(form->resultTextV->text(), L("createResultFailed"));
        QVERIFY(!form->resultV->isViewHidden());
        // The failure box is a fixed 88 tall whatever the failure text's own height. The header
        // then sits 8 below it, not the 10 used after a real answer.
        QCOMPARE(form->resultV->frame().height, 88.0);
        QCOMPARE(form->chatHeadView->frame().height, form->resultV->frame().maxY() + 8);
        QCOMPARE(form->createBtn->currentTitle(), L("allCreateBtnTitle"));
        QVERIFY(form->createBtn->isUserInteractionEnabled());
        QVERIFY(form->inputTextV->isUserInteractionEnabled());
        QVERIFY(form->cleanBtn->isUserInteractionEnabled());
        QVERIFY(form->resultTextV->isUserInteractionEnabled());
        QVERIFY(form->chatTableView->isScrollEnabled());
        QCOMPARE(server.requests(kChatPath).size(), chats);
        // history() returning {"none"} is how these tests check that nothing was filed under the
        // key.
        QCOMPARE(history(QStringLiteral("zongjie")), QStringList{"none"});
    }

    // n characters in n + 1 ticks: each user-perceived character once, the unlock one tick after
    // the last; the record is appended after the earlier ones; a later failure replaces the answer.
    void revealAndHistory()
    {
        FormWorld world;
        // Two code points forming one user-perceived character.
        const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");     // with a skin tone
        const QString accented = QStringLiteral("e\u0301");                 // e and a combining accent
        // "a" plus thumbs plus accented is 3 user-perceived characters but 7 UTF-16 units, so the
        // reveal must step by grapheme to end in 3 + 1 ticks.
        server.setReply(kChatPath, answer("a" + thumbs + accented));
        auto* form = summaryForm();
        QVERIFY(world.push(form));
        form->inputTextV->setText(QStringLiteral("first"));
        form->createBtnClick();

        // Stops automatic ticks as soon as the reveal starts. Any ticks that already fired show up
        // in wordsAdd.
        const auto timer = holdReveal(form);
        QVERIFY(timer);
        QCOMPARE(timer->appleTimer->timeInterval(), 0.05);
        // wordsAdd counts the steps already shown. With wordsAdd 0 only the first character is on
        // screen, which counts as tick 1; the loop then adds ticks 2 and 3 for the other
        // characters and tick 4 for the unlock.
        int ticks = form->wordsAdd + 1; // the first at once
        QVERIFY(ticks >= 1);
        QStringList seen{seenNow(form)};
        // Ticks until the form clears wordsTimer, which it does on the unlock tick, so this loop
        // also stops the test from ticking past the end.
        while (form->wordsTimer) {
            timer->timerStart();
            ++ticks;
            seen << seenNow(form);
        }
        QCOMPARE(ticks, 3 + 1);
        const QStringList expected{"a / generating", "a" + thumbs + " / generating",
                                   "a" + thumbs + accented + " / generating", "a" + thumbs + accented + " / idle"};
        // If ticks fired before the hold, the first strings were never seen. The comparison
        // therefore uses the tail of expected: with 3 seen entries, its last 3.
        QCOMPARE(seen, expected.mid(expected.size() - seen.size()));
        // -1 is the value wordsAdd holds once the reveal has finished.
        QCOMPARE(form->wordsAdd, -1);
        QVERIFY(!form->wordsTimer);
        // Each history record is stored as "input|answer".
        QCOMPARE(history(QStringLiteral("zongjie")), QStringList{"first|a" + thumbs + accented});
        // The box follows the text: 30 above, 8 below; the header 10 below the box.
        QCOMPARE(form->resultV->frame().height, form->resultTextV->frame().height + 38);
        QCOMPARE(form->chatHeadView->frame().height, form->resultV->frame().maxY() + 10);

        // Copy puts the answer on the clipboard with the toast.
        kit::Pasteboard::general().setString(QString());
        form->resultCopyBtnClick();
        QCOMPARE(kit::Pasteboard::general().string(), "a" + thumbs + accented);
        QCOMPARE(toastText(), L("chatLanguageCopied"));

        // An empty answer ends at once: the box keeps its text, an empty record is filed.
        server.setReply(kChatPath, answer(QString()));
        form->inputTextV->setText(QStringLiteral("second"));
        form->createBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
        QCOMPARE(form->resultTextV->text(), "a" + thumbs + accented);
        QCOMPARE(history(QStringLiteral("zongjie")),
                 (QStringList{"first|a" + thumbs + accented, QStringLiteral("second|")}));

        // A failure after an answer replaces it; nothing more is filed.
        server.setReply(kChatPath, devserver::Reply{503, "{}"});
        form->createBtnClick();
        QTRY_VERIFY_WITH_TIMEOUT(!form->busy, waits::kReplyMs);
        QCOMPARE(form->resultTextV->text(), L("createResultFailed"));
        QCOMPARE(form->resultV->frame().height, 88.0);
        QCOMPARE(history(QStringLiteral("zongjie")).size(), 2);

        // Clean: the hint again, generate off at half alpha, the box hidden.
        form->cleanBtnClick();
        QCOMPARE(form->inputTextV->text(), QString());
        QCOMPARE(form->createBtn->alpha(), 0.5);
        QVERIFY(!form->createBtn->isUserInteractionEnabled());
        QVERIFY(form->resultV->isViewHidden());
    }

    // With no answer shown, copy must leave the clipboard as it was and show no toast. The empty
    // toastText() is the check for that.
    void copyOfNothingDoesNothing()
    {
        FormWorld world;
        auto* form = summaryForm();
        QVERIFY(world.push(form));
        kit::Pasteboard::general().setString(QStringLiteral("before"));
        form->resultCopyBtnClick();
        QCOMPARE(kit::Pasteboard::general().string(), QStringLiteral("before"));
        QCOMPARE(toastText(), QString());
    }

    // The forms that keep the keyboard open: typing during a generation leaves generate locked,
    // and a second press sends nothing.
    void oneGenerationAtATime_data()
    {
        // key is each form's history key, used below to count what was filed.
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Step>("type");
        QTest::addColumn<QString>("key");
        // Each step sets a field and then calls the same selection-change hook the form gets while
        // typing. That hook is where generate would normally unlock, which is the path this test
        // exercises.
        QTest::newRow("festival") << make<QVFestivalViewController>() << Step([](QVFormRoadViewController* form) {
            auto* f = qobject_cast<QVFestivalViewController*>(form);
            f->titleTF->setText(QStringLiteral("x"));
            f->textFieldDidChangeSelection(f->titleTF);
        }) << "holidaywishes";
        QTest::newRow("e-mail") << make<QVEmailViewController>() << Step([](QVFormRoadViewController* form) {
            auto* f = qobject_cast<QVEmailViewController*>(form);
            f->themeInputTextV->setText(QStringLiteral("x"));
            f->textViewDidChangeSelection(f->themeInputTextV);
        }) << "email";
        QTest::newRow("essay") << make<QVArticleViewController>() << Step([](QVFormRoadViewController* form) {
            auto* f = qobject_cast<QVArticleViewController*>(form);
            f->titleTF->setText(QStringLiteral("x"));
            f->textFieldDidChangeSelection(f->titleTF);
        }) << "article";
    }
    // The reveal is held so the first generation stays in progress while the step types and
    // generate is pressed a second time. The request counts and the single record show that the
    // second press sent nothing.
    void oneGenerationAtATime()
    {
        QFETCH(Factory, make);
        QFETCH(Step, type);
        QFETCH(QString, key);
        FormWorld world;
        server.setReply(kChatPath, answer(QStringLiteral("slow answer")));
        QVFormRoadViewController* form = make();
        QVERIFY(world.push(form));
        form->createBtnClick();
        const auto timer = holdReveal(form);
        QVERIFY(timer);
        type(form);
        QVERIFY(!form->createBtn->isUserInteractionEnabled());
        QCOMPARE(form->createBtn->currentTitle(), L("allCreatingBtnTitle"));
        form->createBtnClick();
        // Finishes the held generation by ticking by hand, without waiting on the real timer.
        while (form->wordsTimer)
            timer->timerStart();
        QVERIFY(!form->busy);
        QCOMPARE(server.requests(kTokenPath).size(), 1);
        QCOMPARE(server.requests(kChatPath).size(), 1);
        QCOMPARE(history(key).size(), 1);
    }

    // Refused input: the form's toast, nothing locked, nothing sent.
    void inputChecks_data()
    {
        // online sets the network flag only for the click. toast is the localization key of the
        // message expected.
        QTest::addColumn<Factory>("make");
        QTest::addColumn<Step>("fill");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("toast");
        // A generic helper: each row passes its own accessor returning the field to empty, and the
        // result is wrapped in a Step that clears that field's text.
        auto clearText = [](auto member) {
            return Step([member](QVFormRoadViewController* form) { member(form)->setText(QString()); });
        };
        // Leaves the form as it opens, with no input changed.
        const Step keep = [](QVFormRoadViewController*) {};
        QTest::newRow("free text empty") << Factory(summaryForm)
                                         << clearText([](auto* f) { return qobject_cast<QVNormalContentViewController*>(f)->inputTextV; })
                                         << true << "inputContentPlease";
        QTest::newRow("story empty") << make<QVStoryViewController>()
                                     << clearText([](auto* f) { return qobject_cast<QVStoryViewController*>(f)->inputTextV; })
                                     << true << "inputContentPlease";
        QTest::newRow("essay empty") << make<QVArticleViewController>()
                                     << clearText([](auto* f) { return qobject_cast<QVArticleViewController*>(f)->titleTF; })
                                     << true << "inputWritingTitlePlease";
        QTest::newRow("translation empty") << make<QVTrViewController>()
                                           << clearText([](auto* f) { return qobject_cast<QVTrViewController*>(f)->inputTextV; })
                                           << true << "inputContentPlease";
        QTest::newRow("festival empty") << make<QVFestivalViewController>()
                                        << clearText([](auto* f) { return qobject_cast<QVFestivalViewController*>(f)->titleTF; })
                                        << true << "inputContentPlease";
        // With both fields empty, the recipient message is the one shown, so the check of titleTF
        // comes before the check of the subject.
        QTest::newRow("e-mail both empty") << make<QVEmailViewController>() << Step([](QVFormRoadViewController* form) {
            auto* f = qobject_cast<QVEmailViewController*>(form);
            f->titleTF->setText(QString());
            f->themeInputTextV->setText(QString());
        }) << true << "inputRecipientPlease";
        QTest::newRow("e-mail without subject")
            << make<QVEmailViewController>()
            << clearText([](auto* f) { return qobject_cast<QVEmailViewController*>(f)->themeInputTextV; }) << true
            << "inputSubjectPlease";
        // The input is empty and the device is offline, yet the network toast is expected, so the
        // network check runs before the input check.
        QTest::newRow("offline before the input test")
            << make<QVFestivalViewController>()
            << clearText([](auto* f) { return qobject_cast<QVFestivalViewController*>(f)->titleTF; }) << false
            << "chatNetLost";
        QTest::newRow("offline, signs") << make<QVMonstellationViewController>() << keep << false << "chatNetLost";
        QTest::newRow("offline, story") << make<QVStoryViewController>() << keep << false << "chatNetLost";
    }
    void inputChecks()
    {
        QFETCH(Factory, make);
        QFETCH(Step, fill);
        QFETCH(bool, online);
        QFETCH(QString, toast);
        FormWorld world;
        QVFormRoadViewController* form = make();
        QVERIFY(world.push(form));
        fill(form);
        // The flag is set only around the click and restored right after, so later rows and tests
        // always start online.
        networkAvailable = online;
        form->createBtnClick();
        networkAvailable = true;
        QCOMPARE(toastText(), L(toast.toLatin1().constData()));
        QVERIFY(!form->busy);
        QCOMPARE(form->createBtn->currentTitle(), L("allCreateBtnTitle"));
        QVERIFY(form->resultTextV->isUserInteractionEnabled());
        // No token request means nothing reached the server, since every generation in these tests
        // begins with the token.
        QVERIFY(server.requests(kTokenPath).isEmpty());
    }

    // Generate follows the input as it is typed; the e-mail form needs both fields.
    void generateFollowsTheInput()
    {
        // The e-mail form opens with generate enabled. The changes below show generate switching
        // with what is in the two fields, one after the other, as they are cleared and filled.
        FormWorld world;
        auto* mail = new QVEmailViewController;
        QVERIFY(world.push(mail));
        QVERIFY(mail->createBtn->isUserInteractionEnabled());
        mail->cleanBtnClick();
        QCOMPARE(mail->createBtn->alpha(), 0.5);
        mail->titleTF->setText(QStringLiteral("x"));
        mail->textFieldDidChangeSelection(mail->titleTF);
        QCOMPARE(mail->createBtn->alpha(), 1.0);
        // Clearing through themeCleanBtnClick locks generate again, even though titleTF still
        // holds "x".
        mail->themeCleanBtnClick();
        QCOMPARE(mail->createBtn->alpha(), 0.5);
        QVERIFY(!mail->createBtn->isUserInteractionEnabled());
    }

    // Leaving while the token is awaited: the chat request still goes, its reply is dropped. The
    // token goes into the chat address as one query value, whatever it holds.
    void screenGoneWhileWaiting()
    {
        FormWorld world;
        // The token holds &, =, space and +, and the delay of 300 ms leaves time to leave the
        // screen before the token arrives.
        devserver::Reply slowToken{200, "{\"access_token\":\"t&x=1 +\"}"};
        slowToken.delayMs = 300;
        server.setReply(kTokenPath, slowToken);
        server.setReply(kChatPath, answer(QStringLiteral("late")));
        // QPointer becomes null once the form is deleted, so nothing here keeps a dangling pointer
        // to it.
        QPointer<QVFormRoadViewController> form = summaryForm();
        QVERIFY(world.push(form));
        form->createBtnClick();
        // Pops and then deletes the form while its token is still on the way. The chat request
        // must still be sent, and its reply must find no form and file nothing.
        world.navigation->popViewControllerAnimated(false);
        delete form.data();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kChatPath).size(), 1, waits::kReplyMs);
        const auto chat = server.requests(kChatPath)[0];
        // A single query entry shows the & and = in the token were encoded and did not split it
        // into extra parameters.
        QCOMPARE(chat.query.size(), 1);
        QCOMPARE(chat.queryValue(QStringLiteral("access_token")), QStringLiteral("t&x=1 +"));
        QCOMPARE(history(QStringLiteral("zongjie")), QStringList{"none"});
    }

    // The menu rows: history of the tool's key; the pin toggle with the tool's flag.
    void menuRows_data()
    {
        // key is the tool's history key and flag is the user-defaults key its pin row sets.
        QTest::addColumn<Factory>("make");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("flag");
        // The mood diary is the story form with type 2 and its own title, and its history key is
        // "xinqing".
        QTest::newRow("mood diary") << make<QVStoryViewController>([](auto* f) {
            f->type = 2;
            f->setTitle(L("categoryBigTitle3-1"));
        }) << "xinqing" << "haveSetXinqing";
        QTest::newRow("festival") << make<QVFestivalViewController>() << "holidaywishes" << "haveSetHolidaywishes";
        QTest::newRow("translation") << make<QVTrViewController>() << "translator" << "haveSetTranslator";
    }
    void menuRows()
    {
        QFETCH(Factory, make);
        QFETCH(QString, key);
        QFETCH(QString, flag);
        FormWorld world;
        QVFormRoadViewController* form = make();
        QVERIFY(world.push(form));
        QCOMPARE(form->menuArr, (QStringList{L("configurationCommonlyUsed"), L("historyRecord")}));
        // Row 0 sets the tool's flag in user defaults and relabels itself to the cancel text,
        // which the next check reads.
        form->menuItemClick(0);
        QVERIFY(kit::UserDefaults::standardUserDefaults().boolForKey(flag));
        QCOMPARE(form->menuArr.first(), L("cancelCommonlyUsed"));
        // Row 1 pushes the history list, opened for this tool's key.
        form->menuItemClick(1);
        auto* list = qobject_cast<QVCategoryHIstoryViewController*>(world.navigation->topViewController());
        QVERIFY(list);
        QCOMPARE(list->type, key);
    }

    // The drop-downs open to their height under their box and close when a row is chosen.
    void dropDowns()
    {
        FormWorld world;
        auto* form = new QVTrViewController;
        QVERIFY(world.push(form));
        QVERIFY(form->articleChooseV->isViewHidden());
        // Opens the language list at x 20, right under its box, 162 wide and 220 tall, and turns
        // the arrow by 180.
        form->articleVTap();
        QVERIFY(!form->articleChooseV->isViewHidden());
        QCOMPARE(form->articleChooseV->frame(), (kit::Rect{20, form->articleV->frame().maxY(), 162, 220}));
        QCOMPARE(form->arrowImgV->transformRotation(), 180.0);
        // Picking row 3 closes the list; QTRY waits in case it hides a little later. The pick sets
        // both the shown title and the Chinese language name the form keeps.
        form->articleChooseV->chooseArticleBlock(form->articles[3], 3);
        QTRY_VERIFY(form->articleChooseV->isViewHidden());
        QCOMPARE(form->chooseBtn->currentTitle(), L("translatorLanguageKo"));
        QCOMPARE(form->languageStr_zh, QStringLiteral("韩语"));
        // The header is tall enough for the open list from the start.
        QVERIFY(form->chatHeadView->frame().height >= form->articleChooseV->frame().y + 220);
    }

    // A person's quick second click on a drop-down's box counts as a tap of its own (the window
    // system makes it a double-click): it closes the list, while it opens and once it is open.
    void quickSecondClickClosesTheList_data()
    {
        // true picks the essay form's type box; false picks the translation form's language box.
        QTest::addColumn<bool>("essay"); // else the translation form's language box
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("whileOpening");
        // 100 ms should land the second tap while the list is still growing, and 250 ms once it is
        // fully open.
        QTest::newRow("essay type, 0.1 s, while opening") << true << 100 << true;
        QTest::newRow("essay type, 0.25 s, open") << true << 250 << false;
        QTest::newRow("translation language, 0.1 s, while opening") << false << 100 << true;
        QTest::newRow("translation language, 0.25 s, open") << false << 250 << false;
    }
    void quickSecondClickClosesTheList()
    {
        QFETCH(bool, essay);
        QFETCH(int, gapMs);
        QFETCH(bool, whileOpening);
        FormWorld world;
        // Held for the whole test, because the opening has to be seen part way through.
        const AnimationsOn animations;
        kit::View* box = nullptr;
        QVArticleView* list = nullptr;
        // Both forms expose articleV and articleChooseV under the same names but as members of
        // different classes, so each branch reads them through its own type.
        if (essay) {
            auto* form = new QVArticleViewController;
            QVERIFY(world.push(form));
            box = form->articleV;
            list = form->articleChooseV;
        } else {
            auto* form = new QVTrViewController;
            QVERIFY(world.push(form));
            box = form->articleV;
            list = form->articleChooseV;
        }
        QVERIFY(list->isViewHidden());
        // The callback runs between the two taps. frame() already holds the full 220 when the
        // opening begins, while height() is what the widget shows now, compared in pixels through
        // toPixels().
        touch::doubleTap(box, box->rect().center(), gapMs, [&] {
            QVERIFY(!list->isViewHidden());
            QCOMPARE(list->frame().height, 220.0);
            // What is shown of it: still opening, or all of it.
            const int openHeight = list->frame().toPixels().height();
            if (whileOpening)
                QVERIFY(list->height() < openHeight);
            else
                QTRY_COMPARE(list->height(), openHeight);
        });
        // The second tap, as the window system sees it a double-click, must still close the list.
        QTRY_VERIFY(list->isViewHidden());
    }

    // A drop-down hangs from its box: its two bottom corners are rounded, its top ones square,
    // in the picture too (the rows reach into the corners and are cut with them).
    void dropDownsRoundOnlyTheirBottomCorners()
    {
        // The three calls add to the counters kept as fields. At least 8 compared pixels and at
        // least 2 pixels with partial coverage together show an anti-aliased arc, not a hard mask.
        FormWorld world;
        auto* essay = new QVArticleViewController;
        QVERIFY(world.push(essay));
        verifyDropDownCorners(world, essay->articleV, essay->articleChooseV);
        auto* translation = new QVTrViewController;
        QVERIFY(world.push(translation));
        verifyDropDownCorners(world, translation->articleV, translation->articleChooseV);
        auto* signs = new QVMonstellationViewController;
        QVERIFY(world.push(signs));
        verifyDropDownCorners(world, signs->femaleView, signs->femaleChooseV);
        QVERIFY(comparedCornerPixels >= 8);
        QVERIFY(smoothCornerPixels >= 2);
    }

    // The forms' layout as their set-up gives it, on the 375-point screen.
    void geometry()
    {
        FormWorld world;
        // On the 375-point screen: the report's two buttons are (375 - 48) / 2 = 163.5 wide, and
        // the second starts at 20 + 163.5 + 8 = 191.5.
        const double W = kScreenWidth();
        auto* report = new QVStoryViewController;
        report->type = 1;
        QVERIFY(world.push(report));
        QCOMPARE(report->briefBtn->frame().width, (W - 48) / 2);
        QCOMPARE(report->moderateBtn->frame().x, 20 + (W - 48) / 2 + 8);
        // Type 1, the report, has only two length buttons, so longerBtn is never created.
        QVERIFY(!report->longerBtn);
        QCOMPARE(report->createBtn->frame(), (kit::Rect{20, report->briefBtn->frame().maxY() + 30, W - 40, 44}));
        // With no answer yet, the result box is 50 tall and its text view 12 tall, placed at 8, 30
        // inside it.
        QCOMPARE(report->resultV->frame(), (kit::Rect{20, report->createBtn->frame().maxY() + 30, W - 40, 50}));
        QCOMPARE(report->resultTextV->frame(), (kit::Rect{8, 30, W - 56, 12}));
        QCOMPARE(report->chatHeadView->frame().height, report->resultV->frame().maxY() + 10);
        QCOMPARE(report->chatTableView->frame(), (kit::Rect{0, 0, W, kScreenHeight() - (statusBarHeight() + 44)}));
        // The clean button at the bottom right of the input box, the input above it.
        const kit::Rect clean = report->cleanBtn->frame();
        QCOMPARE(clean.maxX(), W - 42);
        QCOMPARE(clean.maxY(), 200.0);
        // The input fills the box above the clean button: 10 in from the top-left corner, and 180
        // less the button's height tall.
        QCOMPARE(report->inputTextV->frame(), (kit::Rect{10, 10, W - 60, 180 - clean.height}));

        auto* story = new QVStoryViewController;
        QVERIFY(world.push(story));
        // The story form has three buttons: (375 - 56) / 3 ≈ 106.33 wide, with the third at 20 + 2
        // × (106.33 + 8) ≈ 248.67.
        QCOMPARE(story->longerBtn->frame(), (kit::Rect{20 + 2 * ((W - 56) / 3 + 8), story->briefBtn->frame().y, (W - 56) / 3, 44}));

        auto* essay = new QVArticleViewController;
        QVERIFY(world.push(essay));
        QCOMPARE(essay->normalV->frame(), (kit::Rect{20, essay->titleL->frame().maxY() + 12, W - 40, 54}));
        QCOMPARE(essay->articleV->frame(), (kit::Rect{20, essay->articleL->frame().maxY() + 10, 162, 44}));
        QCOMPARE(essay->resultV->frame().y, essay->createBtn->frame().maxY() + 20);
        // The essay header takes whichever is lower, the result box or the type list opened under
        // its box (maxY + 220), plus 10.
        QCOMPARE(essay->chatHeadView->frame().height,
                 std::max(essay->resultV->frame().maxY(), essay->articleV->frame().maxY() + 220) + 10);
        QCOMPARE(essay->cleanBtn->frame().maxX(), W - 40 - 10);
        // 27 is half the 54-point height of normalV, so the clean button is vertically centred in
        // the title box.
        QCOMPARE(essay->cleanBtn->center().y, 27.0);

        auto* signs = new QVMonstellationViewController;
        QVERIFY(world.push(signs));
        // The sign box starts at x 58 and is W / 2 - 78 wide, 109.5 on 375. It is centred on its
        // label's y, and its list hangs below it, 480 tall.
        QCOMPARE(signs->maleView->frame(), (kit::Rect{58, signs->maleLabel->center().y - 22, W / 2 - 78, 44}));
        QCOMPARE(signs->femaleView->frame().maxX(), W - 40);
        QCOMPARE(signs->maleChooseV->frame(), (kit::Rect{58, signs->maleView->frame().maxY(), W / 2 - 78, 480}));
        QCOMPARE(signs->createBtn->frame().y, signs->maleView->frame().maxY() + 30);
    }

    // The essay type's box has rounded corners that its button reaches into, so it is drawn through
    // a picture cut by them: its words show as much ink as the same button drawn in a square box
    // (a picture on a clear ground had Qt blend the glyphs without its gamma correction: 12 to 15 %
    // less ink in the Chinese words).
    void typeBoxTextAsWithoutCorners_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Simplified Chinese") << "zh-Hans";
        QTest::newRow("Traditional Chinese") << "zh-Hant";
        QTest::newRow("English") << "en";
    }
    void typeBoxTextAsWithoutCorners()
    {
        QFETCH(QString, language);
        // FormWorld takes the interface language, so the localized title and its glyphs change per
        // row.
        FormWorld world(language);
        auto* essay = new QVArticleViewController;
        QVERIFY(world.push(essay));
        kit::View* box = essay->articleV;
        kit::Button* type = essay->chooseBtn;
        // A graphics effect on the box is how its rounded cut is drawn. The plain box built below
        // must have none.
        QVERIFY(box->graphicsEffect()); // the rounded cut's
        QCOMPARE(type->currentTitle(), L("articleWritingTypeDes"));
        const QImage shown = world.window.grab().toImage();
        const QRect words(type->titleLabel()->mapTo(&world.window, QPoint()), type->titleLabel()->size());
        // The ground is sampled 6 pixels in from the box's left edge, at mid height, and used both
        // as the reference view's background and as the zero point for ink.
        const QColor ground = shown.pixelColor(box->mapTo(&world.window, QPoint(6, int(box->height()) / 2)));

        // The same button in a square box on the same ground.
        kit::View square(kit::Rect{0, 0, box->frame().width + 20, box->frame().height + 20});
        square.setBackgroundColor(ground);
        auto* plain = new kit::View(kit::Rect{10, 10, box->frame().width, box->frame().height}, &square);
        auto* same = new kit::Button(type->frame(), plain);
        same->setTitle(type->currentTitle());
        same->setTitleColor(type->titleColor());
        same->setTitleFont(type->titleLabel()->font());
        same->setContentHorizontalAlignment(type->contentHorizontalAlignment());
        square.show();
        QVERIFY(!plain->graphicsEffect());
        const QImage reference = square.grab().toImage();
        const QRect referenceWords(same->titleLabel()->mapTo(&square, QPoint()), same->titleLabel()->size());
        // Equal word rectangles make the two ink sums cover the same number of pixels.
        QCOMPARE(referenceWords.size(), words.size());

        // Ink is the sum over the area of each pixel's grey distance from the ground's grey, so
        // paler or thinner glyphs give a smaller sum.
        const auto ink = [&](const QImage& picture, QRect area) {
            qint64 sum = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    sum += std::abs(qGray(picture.pixel(x, y)) - qGray(ground.rgb()));
            return sum;
        };
        const qint64 expected = ink(reference, referenceWords);
        const qint64 drawn = ink(shown, words);
        QVERIFY(expected > 0);
        // The two sums may differ by at most 2 % (expected / 50).
        QVERIFY2(std::abs(drawn - expected) <= expected / 50,
                 qPrintable(QStringLiteral("ink %1 against %2 without the corners").arg(drawn).arg(expected)));
    }

    // Pictures of every form idle, generating and answered (Simplified Chinese), and of one form
    // in each interface language.
    void snapshots_data()
    {
        // states false takes only the idle pictures, plus the open type list for the essay form.
        QTest::addColumn<QString>("language");
        QTest::addColumn<Factory>("make");
        QTest::addColumn<bool>("states");
        // Both helpers build factories that set type and title before the form is pushed, so the
        // form lays itself out for that variant.
        auto normal = [](int type, const char* title) {
            return make<QVNormalContentViewController>([type, title](auto* f) {
                f->type = type;
                f->setTitle(L(title));
            });
        };
        auto story = [](int type, const char* title) {
            return make<QVStoryViewController>([type, title](auto* f) {
                f->type = type;
                f->setTitle(L(title));
            });
        };
        QTest::newRow("free-text") << "zh-Hans" << normal(0, "categoryBigTitle1-1") << true;
        QTest::newRow("story") << "zh-Hans" << story(0, "categoryBigTitle1-3") << true;
        QTest::newRow("report") << "zh-Hans" << story(1, "categoryBigTitle2-1") << true;
        QTest::newRow("essay") << "zh-Hans" << make<QVArticleViewController>() << true;
        QTest::newRow("translation") << "zh-Hans" << make<QVTrViewController>() << true;
        QTest::newRow("festival") << "zh-Hans" << make<QVFestivalViewController>() << true;
        QTest::newRow("email") << "zh-Hans" << make<QVEmailViewController>() << true;
        QTest::newRow("constellation") << "zh-Hans" << make<QVMonstellationViewController>() << true;
        QTest::newRow("essay-zh-Hant") << "zh-Hant" << make<QVArticleViewController>() << false;
        QTest::newRow("essay-en") << "en" << make<QVArticleViewController>() << false;
    }
    void snapshots()
    {
        QFETCH(QString, language);
        QFETCH(Factory, make);
        QFETCH(bool, states);
        // The picture name comes from the row tag, for example "form-essay" with "-idle" added
        // when saved.
        const QString name = QStringLiteral("form-") + QString::fromLatin1(QTest::currentDataTag());
        FormWorld world(language);
        server.setReply(kChatPath, answer(QStringLiteral("春风拂过山岗，溪水在石间低语。")));
        QVFormRoadViewController* form = make();
        QVERIFY(world.push(form));
        saveSnapshot(&world.window, name + "-idle");
        // Only the essay form has the type list here. The second tap closes it again before the
        // generation pictures.
        if (auto* essay = qobject_cast<QVArticleViewController*>(form)) {
            essay->articleVTap();
            saveSnapshot(&world.window, name + "-types-open");
            essay->articleVTap();
        }
        if (!states)
            return;
        form->createBtnClick();
        const auto timer = holdReveal(form);
        QVERIFY(timer);
        // Ticks until wordsAdd reaches 5, so the "generating" picture shows part of the answer
        // revealed.
        while (form->wordsAdd < 5)
            timer->timerStart();
        saveSnapshot(&world.window, name + "-generating");
        while (form->wordsTimer)
            timer->timerStart();
        QVERIFY(!form->busy);
        saveSnapshot(&world.window, name + "-answered");
    }

private:
    // Opens the list by a real tap on its box and checks its corners in the window's picture. The
    // picture taken before the tap gives what lies behind each corner pixel.
    void verifyDropDownCorners(FormWorld& world, kit::View* box, QVArticleView* list)
    {
        QCOMPARE(list->cornerRadius(), 4.0);
        QCOMPARE(list->maskedCorners(), kit::View::Corner::BottomLeft | kit::View::Corner::BottomRight);
        const QPoint boxCentre = box->mapTo(&world.window, box->rect().center());
        const QImage behind = world.window.grab().toImage();
        touch::tap(&world.window, boxCentre);
        // More than 200 tall means the opening has nearly reached its full 220, so the corners are
        // at their final place.
        QTRY_VERIFY(!list->isViewHidden() && list->height() > 200);
        const QRect shown(list->mapTo(&world.window, QPoint()), list->size());
        const QImage picture = world.window.grab().toImage();
        const QColor ground(0x03, 0x03, 0x04);
        QCOMPARE(picture.pixelColor(shown.topLeft()), ground);
        QCOMPARE(picture.pixelColor(shown.topRight()), ground);
        QVERIFY(picture.pixelColor(shown.bottomLeft()) != ground);
        QVERIFY(picture.pixelColor(shown.bottomRight()) != ground);
        // The bottom corners follow a smooth 4-point arc: each pixel there shows the list and
        // what lies behind it mixed as much as the arc covers the pixel (a whole-pixel mask
        // shows one or the other), compared where the two differ enough to tell.
        QImage arc(shown.size(), QImage::Format_ARGB32_Premultiplied);
        arc.fill(Qt::transparent);
        QPainter painter(&arc);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rect starts 8 above the image, so its top rounded corners fall outside it and only
        // the two bottom corners, with radius 4, are drawn.
        path.addRoundedRect(QRectF(0, -8, shown.width(), shown.height() + 8), 4, 4);
        painter.fillPath(path, Qt::black);
        painter.end();
        // Covers the 4 bottom rows and the 4 left and 4 right columns, which is where the arcs
        // lie.
        for (int y = shown.height() - 4; y < shown.height(); ++y)
            for (int x : {0, 1, 2, 3, shown.width() - 4, shown.width() - 3, shown.width() - 2, shown.width() - 1}) {
                const QColor under = behind.pixelColor(shown.topLeft() + QPoint(x, y));
                // What the list shows on that line just past the arc.
                const QColor inside = picture.pixelColor(shown.topLeft() + QPoint(x < 4 ? 5 : shown.width() - 6, y));
                const QColor seen = picture.pixelColor(shown.topLeft() + QPoint(x, y));
                // Only green is compared. Under 60 levels of contrast the ratio below would be too
                // noisy, so those pixels are skipped.
                const int contrast = inside.green() - under.green();
                if (std::abs(contrast) < 60)
                    continue;
                // The share of the list seen. For example, under 20, inside 220 and seen 120 give
                // 100 / 200 = 0.5, which must lie within 0.25 of the arc's coverage.
                const double mixed = double(seen.green() - under.green()) / contrast;
                const double covered = qAlpha(arc.pixel(x, y)) / 255.0;
                QVERIFY2(std::abs(mixed - covered) < 0.25,
                         qPrintable(QStringLiteral("(%1, %2) shows %3 of the list, the arc covers %4")
                                        .arg(x).arg(y).arg(mixed).arg(covered)));
                ++comparedCornerPixels;
                // A coverage between 0.1 and 0.9 shows the pixel is partly covered, as only an
                // anti-aliased edge gives.
                smoothCornerPixels += covered > 0.1 && covered < 0.9;
            }
        // A second tap on the box closes the list, so the next form starts with it shut.
        touch::tap(&world.window, boxCentre);
        QTRY_VERIFY(list->isViewHidden());
    }

    // One server for every test, started in initTestCase and reset in init.
    devserver::DevServer server;
    // Summed over every verifyDropDownCorners call; no test resets them.
    int comparedCornerPixels = 0;
    int smoothCornerPixels = 0;
};

// The class is declared in this .cpp, so the moc output must be included here for Q_OBJECT.
QTEST_MAIN(TestFormRoad)
#include "tst_formroad.moc"
