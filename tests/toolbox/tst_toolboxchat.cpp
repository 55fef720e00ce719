/*
 * Drives the toolbox chat screen end to end inside a real window, against a local development
 * server that answers the token and chat paths. Every test gets a fresh temporary home, reset user
 * defaults, English as the language, an empty server log and a new window whose navigation
 * controller the helpers push chat screens onto. Rows on screen are read through the displayed
 * frame models and conversations on disk through the save-read tool, both rendered by
 * chatrecords::describe as prefixed lines such as "q:", "a:" and "w:". The global thread pool is
 * drained between tests so pooled work ends before the home is removed.
 */
#include "app/QVNavigationController.h"
#include "chat/QVChatFrameModel.h"
#include "model/QVSaveReadToolboxTool.h"
#include "services/QVAnswerLimit.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVTimer.h"
#include "support/AnimationsOn.h"
#include "support/ServiceSettings.h"
#include "support/ChatRecords.h"
#include "support/Snapshot.h"
#include "support/TableTouch.h"
#include "support/TempHome.h"
#include "support/Keys.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "toolbox/QVToolBoxModel.h"
#include "toolbox/QVToolboxChatViewController.h"
#include "toolbox/QVToolboxViewController.h"
#include "tools/devserver/DevServer.h"

#include "kit/media/AudioBackend.h"
#include "kit/media/SpeechBackend.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/security/FileKeychain.h"
#include "kit/ui/Keyboard.h"
#include "kit/security/Keychain.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "kit/testing/ScriptedSpeechBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>
#include <QtTest>

namespace {

// The two paths the services call, given canned replies on the development server; the prompt and
// tips are the PPT entry's English texts, as open() sets them.
const QString kTokenPath = QStringLiteral("/oauth/2.0/token");
const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");
const QString kPrompt = QStringLiteral("Please help me write a PPT outline, the topic is:");
const QString kTips = QStringLiteral("Please enter the outline of the PPT to be written");

devserver::Reply answer(const QString& text, int delayMs = 0)
{
    // A status 200 reply whose compact JSON body carries the text under "result"; delayMs goes to
    // the server with it.
    devserver::Reply reply{200, QJsonDocument(QJsonObject{{QStringLiteral("result"), text}}).toJson(QJsonDocument::Compact)};
    reply.delayMs = delayMs;
    return reply;
}

using chatrecords::describe;

QStringList stored(const QString& key)
{
    const auto models = QVSaveReadToolboxTool::readModels(key);
    // "none" marks the absence of any stored conversation, distinct from a stored one with no
    // rows.
    return models ? describe(*models) : QStringList{QStringLiteral("none")};
}

// The localized text the screen shows in place of a failed answer.
QString failureText() { return localizedString(QStringLiteral("createResultFailed")); }

} // namespace

// Registered so a Reply can be a column of failedRequestIsKept's data table.
Q_DECLARE_METATYPE(devserver::Reply)

class TestToolboxChat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The server is started once and shared by every test; pointServicesAt directs the app's
        // services to it.
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
        // Scripted backends replace audio and speech for the whole run; cleanupTestCase installs
        // null to remove them.
        kit::AudioBackend::install(std::make_shared<kit::testing::ScriptedAudioBackend>());
        kit::SpeechBackend::install(std::make_shared<kit::testing::ScriptedSpeechBackend>());
    }
    void cleanupTestCase()
    {
        kit::AudioBackend::install(nullptr);
        kit::SpeechBackend::install(nullptr);
    }
    void init()
    {
        // A new temporary home and reset defaults for each test, so no stored conversation or
        // setting leaks from the one before.
        home = std::make_unique<TempHome>();
        kit::UserDefaults::resetStandardForTesting();
        setLanguage(QStringLiteral("en"));
        server.clearReplies();
        server.clearRequests();
        // Tests may set this false; resetting it here keeps that from carrying over.
        networkAvailable = true;
        window = std::make_unique<kit::Window>();
        navigation = new QVNavigationController(new kit::ViewController);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void cleanup()
    {
        // Deleting through data() also works when a test has already destroyed the controller,
        // since the QPointer then yields null.
        delete navigation.data();
        window.reset();
        // Pooled tasks are allowed to finish before the temporary home goes away beneath them.
        QThreadPool::globalInstance()->waitForDone();
        home.reset();
    }

    // First opening: one greeting row with the entry's tips, stored at once; no clear button.
    void firstOpenStoresTheGreeting()
    {
        // Nothing is stored before the first opening.
        QCOMPARE(stored("boxPPT"), QStringList{"none"});
        open();
        QCOMPARE(rows(), QStringList{"a:" + kTips});
        QCOMPARE(stored("boxPPT"), QStringList{"a:" + kTips});
        QVERIFY(chat->rightButton->isViewHidden());
        QVERIFY(!chat->navigationItem()->rightBarButtonItem());
        QCOMPARE(chat->title(), QString("PPT outline generator"));
        // A pushed screen below the opaque bar, with a filler under the input bar and no tab bar.
        QCOMPARE(chat->chatTabV->frame(), (kit::Rect{0, 0, 375, 812 - 88 - 50 - 34}));
        QCOMPARE(chat->chatV->frame(), (kit::Rect{0, 812 - 88 - 50 - 34, 375, 50}));
        QCOMPARE(chat->safeBottomView->frame(), (kit::Rect{0, 812 - 88 - 34, 375, 34}));
        saveSnapshot(window.get(), QStringLiteral("toolbox-chat-greeting"));
    }

    // One message: the prompt directly followed by the text; the row and the file keep the text.
    void requestIsThePromptFollowedByTheText()
    {
        server.setReply(kChatPath, answer(QStringLiteral("Outline")));
        open();
        ask(QStringLiteral("abc"));
        // The clear button shows at once, but takes no touches until the answer ends.
        QVERIFY(!chat->rightButton->isViewHidden());
        QVERIFY(chat->navigationItem()->rightBarButtonItem());
        QVERIFY(!chat->rightButton->isUserInteractionEnabled());
        waitIdle();
        const auto chats = server.requests(kChatPath);
        QCOMPARE(chats.size(), 1);
        const QJsonArray messages = chats[0].json[QLatin1String("messages")].toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "user"}, {"content", kPrompt + "abc"}}));
        const QStringList expected{"a:" + kTips, "q:abc", "a:Outline"};
        QCOMPARE(rows(), expected);
        // Saving runs in the background, so the stored copy is polled up to the save bound.
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), expected, waits::kSaveMs);
        saveSnapshot(window.get(), QStringLiteral("toolbox-chat-answer"));

        // A second question goes alone too, without earlier turns.
        server.setReply(kChatPath, answer(QStringLiteral("More")));
        ask(QStringLiteral("def"));
        waitIdle();
        const QJsonArray second = server.requests(kChatPath).last().json[QLatin1String("messages")].toArray();
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0][QLatin1String("content")].toString(), kPrompt + "def");
    }

    // A person's road from the toolbox: an entry tapped, a click into the input, typed words,
    // Return, the answer typed out; the clear button and the back button in the bar.
    void personPath()
    {
        // Animations stay on while this object lives, so this path runs as a person would see it.
        const AnimationsOn animations;
        server.setReply(kChatPath, answer(QStringLiteral("Outline")));
        auto* toolbox = new QVToolboxViewController;
        navigation->pushViewController(toolbox, false);
        QTRY_VERIFY(toolbox->isAppeared());
        // Category 1, row 8 is the PPT entry under writing aid, as the next check confirms.
        openFrom(toolbox, 1, 8);
        QCOMPARE(chat->plistName, QStringLiteral("boxPPT"));

        QVERIFY(keys::clickAndType(chat->chatTextV, QStringLiteral("solar power")));
        QCOMPARE(chat->chatTextV->text(), QStringLiteral("solar power"));
        keys::press(window.get(), Qt::Key_Return);
        // Return both sends the text and empties the input.
        QCOMPARE(chat->chatTextV->text(), QString());
        waitIdle();
        QCOMPARE(rows(), (QStringList{"a:" + kTips, "q:solar power", "a:Outline"}));
        QCOMPARE(server.requests(kChatPath).size(), 1);
        saveSnapshot(window.get(), QStringLiteral("toolbox-chat-person-answered"));
        // No view of the screen may have escaped into a top-level window of its own.
        QCOMPARE(strayWindows(), QStringList());

        kit::Button* clear = chat->rightButton;
        QVERIFY(clear && clear->isVisible());
        touch::tap(clear, clear->rect().center());
        QTRY_COMPARE(rows(), QStringList{"a:" + kTips});
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), QStringList{"a:" + kTips}, waits::kSaveMs);

        QPointer<QVToolboxChatViewController> leaving(chat);
        kit::Button* backButton = navigation->navigationBar()->leftButton();
        touch::tap(backButton, backButton->rect().center());
        // The popped screen is destroyed, not merely hidden, and the toolbox is on top again.
        QTRY_VERIFY(!leaving);
        QCOMPARE(navigation->topViewController(), toolbox);
        QCOMPARE(strayWindows(), QStringList());
    }

    // Clear keeps the greeting, hides the button and stores the greeting; reopening shows it alone.
    void clearKeepsTheGreeting()
    {
        // A stored three-row conversation makes the clear button show on opening, without any new
        // question.
        QVSaveReadToolboxTool::saveModels(chatrecords::make({"a:" + kTips, "q:old", "a:old answer"}), "boxPPT");
        open();
        // Stored rows load asynchronously within the load bound.
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 3, waits::kLoadMs);
        QVERIFY(!chat->rightButton->isViewHidden());
        // Triggering the bar item directly clears at once, so the checks below need no waiting.
        chat->navigationItem()->rightBarButtonItem()->trigger();
        QCOMPARE(rows(), QStringList{"a:" + kTips});
        QVERIFY(chat->rightButton->isViewHidden());
        QVERIFY(!chat->navigationItem()->rightBarButtonItem());
        QCOMPARE(stored("boxPPT"), QStringList{"a:" + kTips});
        back();
        // Reopening reads the file again, proving the cleared state was saved.
        open();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"a:" + kTips}, waits::kLoadMs);
        QVERIFY(chat->rightButton->isViewHidden());
    }

    // The clear button sits in the navigation bar of the application's window, never in a window
    // of its own: shown after the first answer and on opening a stored conversation, it clears
    // with a click at its place and is gone from the bar once hidden.
    void clearButtonLivesInTheBar_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("after the first answer") << false;
        QTest::newRow("on opening a stored conversation") << true;
    }
    void clearButtonLivesInTheBar()
    {
        QFETCH(bool, stored);
        server.setReply(kChatPath, answer(QStringLiteral("Outline")));
        if (stored)
            QVSaveReadToolboxTool::saveModels(chatrecords::make({"a:" + kTips, "q:old", "a:old answer"}), "boxPPT");
        open();
        if (stored) {
            QTRY_COMPARE_WITH_TIMEOUT(rows().size(), 3, waits::kLoadMs);
        } else {
            ask(QStringLiteral("abc"));
            waitIdle();
        }
        kit::Button* clear = chat->rightButton;
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->window(), static_cast<QWidget*>(window.get()));
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
        // At the right end of the bar, below the status-bar strip.
        const QRect place(clear->mapTo(window.get(), QPoint(0, 0)), clear->size());
        // With the window 375 points wide, the button must lie within its right 100 points and
        // between y 44 and 88.
        QVERIFY2(place.right() < 375 && place.left() > 375 - 100 && place.top() >= 44 && place.bottom() < 88,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));
        saveSnapshot(window.get(), QStringLiteral("toolbox-chat-clear-%1").arg(stored ? "stored" : "answered"));
        // The tap goes to the window at the button's place, so it clears only if the button really
        // receives touches there.
        touch::tap(window.get(), place.center());
        QCOMPARE(rows(), QStringList{"a:" + kTips});
        QVERIFY(chat->rightButton->isViewHidden());
        // Once hidden, the button is not visible at all, not merely disabled.
        QVERIFY(!clear->isVisible());
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
    }

    // The same key from "popular", from its home category and in another language: one conversation,
    // whose greeting keeps the language it was made in.
    void sameKeyOpensTheSameConversation()
    {
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        auto* toolbox = new QVToolboxViewController;
        navigation->pushViewController(toolbox, false);
        QTRY_VERIFY(toolbox->isAppeared());
        // Row 3 of popular and row 8 of writing aid are both boxPPT, so both open one stored
        // conversation.
        openFrom(toolbox, 0, 3); // popular
        ask(QStringLiteral("slides"));
        waitIdle();
        back();

        openFrom(toolbox, 1, 8); // writing aid
        QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList{"a:" + kTips, "q:slides", "a:ok"}), waits::kLoadMs);
        back();

        // A new toolbox screen is pushed after the switch to show the traditional catalog; the
        // greeting row stays English because it was stored that way.
        setLanguage(QStringLiteral("zh-Hant"));
        auto* hant = new QVToolboxViewController;
        navigation->pushViewController(hant, false);
        QTRY_VERIFY(hant->isAppeared());
        openFrom(hant, 1, 8);
        // Only the title follows the new language.
        QCOMPARE(chat->title(), QString("PPT大綱生成器"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(), (QStringList{"a:" + kTips, "q:slides", "a:ok"}), waits::kLoadMs);
    }

    // Leaving while the token request runs: the chat request still goes out, its reply is dropped
    // and nothing of the question is stored.
    void leavingMidAnswerStoresNothing_data()
    {
        QTest::addColumn<bool>("duringToken");
        QTest::newRow("during the token request") << true;
        QTest::newRow("during the reveal") << false;
    }
    void leavingMidAnswerStoresNothing()
    {
        QFETCH(bool, duringToken);
        if (duringToken) {
            // The token reply is held back 300 ms so the screen can be left while the token
            // request is still open.
            devserver::Reply token{200, R"({"access_token":"24.t"})"};
            token.delayMs = 300;
            server.setReply(kTokenPath, token);
        }
        server.setReply(kChatPath, answer(QStringLiteral("a long answer that is still being typed")));
        open();
        ask(QStringLiteral("bye"));
        // The token request goes once the question is on the disk.
        if (duringToken)
            QTRY_COMPARE_WITH_TIMEOUT(server.requests(kTokenPath).size(), 1, waits::kSaveMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!chat->wordsAddText.isEmpty(), waits::kSaveMs);
        // In either case the screen is left here while the answer is unfinished.
        QPointer<QVToolboxChatViewController> gone(chat);
        back();
        QTRY_VERIFY(!gone);
        // The chat request still reaches the server once, carrying the prompt and the question.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kChatPath).size(), 1, waits::kSaveMs);
        QCOMPARE(server.requests(kChatPath)[0].json[QLatin1String("messages")][0][QLatin1String("content")].toString(),
                 kPrompt + "bye");
        QTest::qWait(100); // the dropped reply would land now
        QThreadPool::globalInstance()->waitForDone();
        // The stored conversation ends as the greeting alone, holding neither the question nor the
        // dropped answer.
        QCOMPARE(stored("boxPPT"), QStringList{"a:" + kTips});
    }

    // A failure: the failure text, the input works again, and the failed exchange is kept.
    void failedRequestIsKept_data()
    {
        QTest::addColumn<devserver::Reply>("reply");
        QTest::newRow("status 500") << devserver::Reply{500, "{}"};
        // One character past QVAnswerLimit::kMaxLength counts as a failure just as a server error
        // does.
        QTest::newRow("answer past its bound") << answer(QString(QVAnswerLimit::kMaxLength + 1, u'x'));
    }
    void failedRequestIsKept()
    {
        QFETCH(devserver::Reply, reply);
        server.setReply(kChatPath, reply);
        open();
        ask(QStringLiteral("abc"));
        QTRY_COMPARE_WITH_TIMEOUT(chat->emptyModel->content, failureText(), waits::kSaveMs);
        waitIdle();
        const QStringList expected{"a:" + kTips, "q:abc", "a:" + failureText()};
        QCOMPARE(rows(), expected);
        // The send button takes touches again after the failure.
        QVERIFY(chat->chatBtn->isUserInteractionEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), expected, waits::kSaveMs);
        back();
        open();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, waits::kLoadMs);
        // The reopened conversation keeps its clear button, since the failed exchange is stored
        // content.
        QVERIFY(!chat->rightButton->isViewHidden());
    }

    // Stop keeps the part shown with the stopped mark; an empty result keeps the waiting row.
    void stopAndEmptyResult()
    {
        server.setReply(kChatPath, answer(QStringLiteral("A long, long answer")));
        open();
        ask(QStringLiteral("go"));
        // Waits for the reveal timer to exist, then stops its own ticking so the reveal advances
        // only through the calls below.
        QTRY_VERIFY_WITH_TIMEOUT(chat->wordsTimer, waits::kSaveMs);
        auto timer = chat->wordsTimer;
        timer->appleTimer->invalidate();
        // Stepping until six characters are shown puts "A long" on screen, which the stopped row
        // then keeps.
        while (chat->wordsAddText.size() < 6)
            timer->timerStart();
        touch::tap(chat->stopButton, QPoint(66, 21));
        QCOMPARE(rows().last(), QString("a!:A long"));
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), rows(), waits::kSaveMs);

        server.setReply(kChatPath, answer(QString()));
        waitIdle();
        ask(QStringLiteral("empty"));
        waitIdle();
        // mid(3) skips the greeting, "q:go" and the stopped answer; an empty result leaves the
        // waiting row in place before an empty answer.
        QCOMPARE(rows().mid(3), (QStringList{"q:empty", "w:", "a:"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), rows(), waits::kSaveMs);
    }

    // No question starts before the stored rows are in, so they always stay in front.
    void storedRowsComeBeforeANewQuestion()
    {
        // 301 rows: the greeting, then a question at each even i and an answer at each odd i.
        QStringList many{"a:" + kTips};
        for (int i = 0; i < 300; ++i)
            many << (i % 2 ? "a:answer " : "q:question ") + QString::number(i);
        QVSaveReadToolboxTool::saveModels(chatrecords::make(many), "boxPPT");
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        open();
        // Typed and sent at once, while the stored rows may still be loading.
        QTest::keyClicks(input(), QStringLiteral("early"));
        QTest::keyClick(input(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(chat->sendFrameModels.size() >= many.size(), waits::kLoadMs);
        if (!chat->chatTextV->text().isEmpty()) // refused while the rows were on their way
            QTest::keyClick(input(), Qt::Key_Return);
        waitIdle();
        // The new exchange lands after all 301 stored rows.
        QCOMPARE(rows(), many + QStringList({"q:early", "a:ok"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored("boxPPT"), rows(), waits::kSaveMs);
    }

    void keyboardMovesBarAndFiller()
    {
        open();
        const kit::Rect table = chat->chatTabV->frame();
        // A 300-point keyboard rising from y 512 shrinks the table to 812 - 88 - 50 - 300 = 374,
        // with the input bar and filler following it and the stop button 64 points above the bar.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, {0, 812 - 300, 375, 300});
        QCOMPARE(chat->chatTabV->frame().height, 812 - 88 - 50 - 300.0);
        QCOMPARE(chat->chatV->frame().y, chat->chatTabV->frame().maxY());
        QCOMPARE(chat->safeBottomView->frame().y, chat->chatV->frame().maxY());
        QCOMPARE(chat->stopButton->frame().y, chat->chatV->frame().y - 64);
        kit::Keyboard::post(kit::Keyboard::willHideNotification, {0, 812, 375, 300});
        // Hiding the keyboard restores the resting table frame.
        QCOMPARE(chat->chatTabV->frame(), table);
        QCOMPARE(chat->safeBottomView->frame().y, chat->chatV->frame().maxY());
        // Focus on a desktop (a keyboard of no height): bar and filler stay where they rest.
        QVERIFY(chat->chatTextV->becomeFirstResponder());
        QTRY_VERIFY(chat->chatTextV->isFirstResponder());
        QCOMPARE(chat->chatTabV->frame(), table);
        QCOMPARE(chat->safeBottomView->frame().maxY(), chat->view()->frame().height);
    }

    // Destroyed while its input has focus (the window closing): nothing of it hears the keyboard go.
    void destroyedWhileEditing()
    {
        open();
        QVERIFY(chat->chatTextV->becomeFirstResponder());
        QTRY_VERIFY(chat->chatTextV->isFirstResponder());
        // Deleting the navigation controller destroys the chat screen with it; the keyboard
        // notifications that follow must reach nothing of it, and cleanup then deletes a null
        // pointer.
        delete navigation.data();
        QVERIFY(!chat);
        kit::Keyboard::postWillShow();
        kit::Keyboard::postWillHide();
    }

    // Voice mode leaves no room for a tab bar, and the filler stays under the input bar.
    void voiceModeKeepsTheFillerUnderTheBar()
    {
        open();
        // A tap at this point on the chat button switches to voice, marked by tag 1.
        touch::tap(chat->chatBtn, QPoint(18, 18));
        QTRY_COMPARE(chat->chatBtn->tag(), 1);
        QVERIFY(!chat->chatVoiceBtn->isViewHidden());
        // The table keeps its 640-point height in voice mode.
        QCOMPARE(chat->chatTabV->frame().height, 812 - 88 - 50 - 34.0);
        QCOMPARE(chat->safeBottomView->frame().y, chat->chatV->frame().maxY());
    }

    void returnRules()
    {
        open();
        // Return on an empty input adds no row.
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(rows().size(), 1);
        // With the network marked unavailable, typed text does not stay in the input and no token
        // request is sent.
        networkAvailable = false;
        QTest::keyClicks(input(), QStringLiteral("x"));
        QCOMPARE(chat->chatTextV->text(), QString());
        QCOMPARE(server.requests(kTokenPath).size(), 0);
    }

private:
    static void setLanguage(const QString& language)
    {
        // The language setting is kept under this defaults key.
        kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
    }
    // The PPT entry's chat, as the toolbox screen would push it.
    void open()
    {
        // Gives the screen the same prefix, tips, key and title the toolbox screen would, then
        // pushes it without animation.
        auto* screen = new QVToolboxChatViewController;
        screen->toolBoxContentPrefix = kPrompt;
        screen->toolBoxContentTips = kTips;
        screen->plistName = QStringLiteral("boxPPT");
        screen->setTitle(QStringLiteral("PPT outline generator"));
        push(screen);
    }
    void openFrom(QVToolboxViewController* toolbox, int category, int row)
    {
        tapTableRow(toolbox->leftTableV, category);
        // The second tap waits until the tapped category is marked selected.
        QTRY_VERIFY(toolbox->models[size_t(category)]->isSelect);
        tapTableRow(toolbox->rightTableV, row);
        QTRY_VERIFY(qobject_cast<QVToolboxChatViewController*>(navigation->topViewController()));
        // The pushed chat screen becomes the one every other helper works on.
        chat = qobject_cast<QVToolboxChatViewController*>(navigation->topViewController());
        QTRY_VERIFY(chat->isAppeared());
    }
    void push(QVToolboxChatViewController* screen)
    {
        navigation->pushViewController(screen, false);
        chat = screen;
        QTRY_VERIFY(chat->isAppeared());
    }
    void back()
    {
        QPointer<QVToolboxChatViewController> leaving(chat);
        // Popping destroys the screen; waiting on the QPointer keeps later steps from meeting a
        // half-destroyed controller.
        navigation->popViewControllerAnimated(false);
        QTRY_VERIFY(!leaving);
    }
    void ask(const QString& question)
    {
        QTest::keyClicks(input(), question);
        QTest::keyClick(input(), Qt::Key_Return);
        // Right after Return the last three models must be the question, a waiting row and an
        // empty answer, so the send starts at once.
        QCOMPARE(describe(chat->chatModels).mid(int(chat->chatModels.size()) - 3),
                 (QStringList{"q:" + question, "w:", "a:"}));
    }
    void waitIdle()
    {
        // Idle means the reveal timer is gone and the clear button takes touches again, within a
        // ten-second bound.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!chat->wordsTimer && chat->rightButton->isUserInteractionEnabled(), waits::bound(10000)); }();
    }
    QWidget* input() const { return chat->chatTextV->inputWidget(); }
    // Reads the rows from the displayed frame models rather than from chatModels.
    QStringList rows() const
    {
        QVChatModels out;
        for (const auto& f : chat->sendFrameModels)
            out.push_back(f->chatModel());
        return describe(out);
    }

    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    // QPointers, so helpers and cleanup can tell when a controller has been destroyed.
    QPointer<QVNavigationController> navigation;
    QPointer<QVToolboxChatViewController> chat;
};

// Runs with a full QApplication, which the window and its widgets need.
QTEST_MAIN(TestToolboxChat)
#include "tst_toolboxchat.moc"
