/*
 * Drives the chat screen end to end against a local development server that answers the token path
 * and the chat path. Each test opens a fresh window with a QVMavroViewController, asks questions
 * by typing into its input, and then checks the rows, the requests the server received and the
 * stored conversation file. Rows are compared through describe, whose prefixes q:, a:, w: and a!:
 * mark questions, answers, the waiting row and stopped answers. holdReveal stops the answer
 * timer's own ticking so a test can tick it by hand, and waitIdle waits until the answer is
 * finished. closeScreen waits out answers and pending writes before the home is removed.
 */
#include "chat/QVChatFrameModel.h"
#include "chat/QVChatTableViewCell.h"
#include "chat/QVChatHeadV.h"
#include "chat/QVMavroViewController.h"
#include "model/QVSaveReadChatTool.h"
#include "services/QVAnswerLimit.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkAvailable.h"
#include "services/QVTimer.h"
#include "services/QVToast.h"

#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/security/FileKeychain.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/security/Keychain.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/AnimationsOn.h"
#include "support/ServiceSettings.h"
#include "support/ChatRecords.h"
#include "support/HostileFiles.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/Keys.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"
#include "support/Windows.h"
#include "tools/devserver/DevServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// These are the two paths the server is given replies for and counts requests on.
const QString kTokenPath = QStringLiteral("/oauth/2.0/token");
const QString kChatPath = QStringLiteral("/rpc/2.0/ai_custom/v1/wenxinworkshop/chat/eb-instant");

// The text is looked up through localization, so it follows the English home set in init.
QString failureText() { return localizedString(QStringLiteral("createResultFailed")); }

// The transfer time-out while a reply trickles in: the request's deadline is twice this.
constexpr int kTrickleTimeoutMs = 400;

// The status defaults to 200, so a call with the body alone is a successful reply.
devserver::Reply json(const QByteArray& body, int status = 200) { return {status, body}; }

devserver::Reply answer(const QString& text)
{
    // This builds a compact JSON object with the text under result, the shape of a successful chat
    // answer here.
    return json(QJsonDocument(QJsonObject{{QStringLiteral("result"), text}}).toJson(QJsonDocument::Compact));
}

using chatrecords::describe;
QVChatModels records(const QStringList& rows) { return chatrecords::make(rows); }

} // namespace

class SendRoadTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // One server serves the whole run: pointServicesAt sends the services to it, and init
        // clears its replies and requests before each test.
        QVERIFY(server.start());
        pointServicesAt(server);
        kit::View::setAnimationsEnabled(false);
    }
    void init()
    {
        // Each test gets a fresh home with English configured, so the failure text and the toasts
        // compare in English.
        home = TempHome::withLanguage(QStringLiteral("en"));
        server.clearReplies();
        server.clearRequests();
        // The network flag is switched back on, because emptyReturnAndOffline turns it off.
        networkAvailable = true;
    }
    void cleanup()
    {
        // closeScreen runs before the home is reset so pending conversation writes land in it.
        closeScreen();
        home.reset();
        // The trickle case shortens the transfer time-out, so it is put back here for the tests
        // that follow.
        kit::HttpClient::shared().setTransferTimeout(kit::HttpClient::kDefaultTransferTimeout);
    }

    // A person's road: a click into the input, typed words, Return, the answer typed out from the
    // service; the toggle to voice input and back; the clear button. Animations on, as a person sees it.
    void personPath()
    {
        const AnimationsOn animations;
        server.setReply(kChatPath, answer(QStringLiteral("Hello back")));
        openScreen();
        QVERIFY(keys::clickAndType(screen->chatTextV, QStringLiteral("Hi there")));
        QCOMPARE(screen->chatTextV->text(), QStringLiteral("Hi there"));
        // Typed text hides the chatLabel placeholder.
        QVERIFY(screen->chatLabel->isViewHidden());
        // Return sends the question and clears the input at once, before any answer arrives.
        keys::press(window.get(), Qt::Key_Return);
        QCOMPARE(screen->chatTextV->text(), QString());
        waitIdle();
        QCOMPARE(describe(rows()), (QStringList{"q:Hi there", "a:Hello back"}));
        // One question makes exactly one chat request.
        QCOMPARE(server.requests(kChatPath).size(), 1);
        saveSnapshot(window.get(), QStringLiteral("chat-person-answered"));

        // chatBtn toggles the input: the first tap shows chatVoiceBtn and hides the text view, and
        // the second tap restores them.
        touch::tap(screen->chatBtn, screen->chatBtn->rect().center());
        QTRY_VERIFY(!screen->chatVoiceBtn->isViewHidden());
        QVERIFY(screen->chatTextV->isViewHidden());
        saveSnapshot(window.get(), QStringLiteral("chat-person-voice-mode"));
        touch::tap(screen->chatBtn, screen->chatBtn->rect().center());
        QTRY_VERIFY(screen->chatVoiceBtn->isViewHidden());
        QVERIFY(!screen->chatTextV->isViewHidden());

        // rightButton clears the conversation and hides itself once nothing is left to clear.
        touch::tap(screen->rightButton, screen->rightButton->rect().center());
        QTRY_VERIFY(screen->sendFrameModels.empty());
        QVERIFY(screen->rightButton->isViewHidden());
        QCOMPARE(strayWindows(), QStringList());
    }

    // Questions asked one after another on one screen: what each chat request carries.
    void historyWindow_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("replies");   // per question: an answer, "!fail" or "!stop"
        QTest::addColumn<QStringList>("lastMessages");

        // Each row holds the stored conversation, one reply per question, and the messages the
        // last chat request carried, marked u: or a:.
        QTest::newRow("first question") << QStringList{} << QStringList{"A1"} << QStringList{"u:Q1"};
        // A request carries at most five messages, alternating, so for Q3 it sends Q1, A1, Q2, A2,
        // Q3.
        QTest::newRow("after two answered: five, alternating, oldest first")
            << QStringList{} << QStringList{"A1", "A2", "A3"}
            << QStringList{"u:Q1", "a:A1", "u:Q2", "a:A2", "u:Q3"};
        // Q4 pushes out Q1 and A1, keeping only the latest five.
        QTest::newRow("fourth question: still five")
            << QStringList{} << QStringList{"A1", "A2", "A3", "A4"}
            << QStringList{"u:Q2", "a:A2", "u:Q3", "a:A3", "u:Q4"};
        // A failed exchange and everything before it are left out, so Q3 goes alone.
        QTest::newRow("after a failure: alone") << QStringList{} << QStringList{"A1", "!fail", "A3"}
                                                << QStringList{"u:Q3"};
        // The stopped answer is sent as the three characters shown, Lon, because the loop below
        // stops after three.
        QTest::newRow("after a stop: the shown part") << QStringList{} << QStringList{"!stop", "A2"}
                                                      << QStringList{"u:Q1", "a:Lon", "u:Q2"};
        QTest::newRow("stored conversation opens the window")
            << QStringList{"q:S1", "a:SA1"} << QStringList{"A1"} << QStringList{"u:S1", "a:SA1", "u:Q1"};
        // The stored text counts as a failure only in its own language, so under English it is
        // sent like any answer.
        QTest::newRow("old failure text in another language goes through")
            << QStringList{"q:S1", "a:生成失败，请稍后再试"} << QStringList{"A1"}
            << QStringList{"u:S1", "a:生成失败，请稍后再试", "u:Q1"};
    }
    void historyWindow()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, replies);
        QFETCH(QStringList, lastMessages);
        // The conversation is saved before the screen opens, so the screen loads it.
        if (!stored.isEmpty())
            QVSaveReadChatTool::saveModels(records(stored));
        openScreen();
        // This waits until the stored rows are installed, or finds zero rows at once when nothing
        // was stored.
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.size(), std::size_t(stored.size()), waits::kLoadMs);
        for (int i = 0; i < replies.size(); ++i) {
            const QString reply = replies[i];
            if (reply == QLatin1String("!fail"))
                server.setReply(kChatPath, json("{}", 500));
            else if (reply == QLatin1String("!stop"))
                server.setReply(kChatPath, answer(QStringLiteral("Long answer")));
            else
                server.setReply(kChatPath, answer(reply));
            ask(QStringLiteral("Q%1").arg(i + 1));
            if (reply == QLatin1String("!stop")) {
                const auto timer = holdReveal();
                // The reveal is ticked by hand until three characters show, and the question is
                // then stopped through the button's action.
                while (screen->wordsAddText.size() < 3)
                    timer->timerStart();
                screen->stopButton->sendActionsForControlEvents(kit::Button::TouchUpInside);
            }
            // Each question finishes before the next one, so every request sees the outcome of the
            // one before.
            waitIdle();
        }
        const auto chats = server.requests(kChatPath);
        QVERIFY(!chats.isEmpty());
        // Only the last chat request's messages are compared.
        QCOMPARE(chatrecords::describeMessages(chats.last().json[QLatin1String("messages")].toArray()), lastMessages);
    }

    // Every failure ends the same way: failure text, waiting row gone, controls back, stored.
    void failedReplies_data()
    {
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<QByteArray>("chatBody");
        QTest::addColumn<int>("chatStatus");
        QTest::addColumn<int>("chatRequests");

        // An empty body sets no reply for that path, so whatever the server gives unset, as in the
        // passing rows, stands.
        const QByteArray ok;
        // An error in the token reply fails the question even with an access_token present, and no
        // chat request follows (count 0).
        QTest::newRow("token with error and access_token")
            << QByteArray(R"({"error":"invalid_client","access_token":"t"})") << 200 << ok << 200 << 0;
        QTest::newRow("token status 401") << QByteArray(R"({"access_token":"t"})") << 401 << ok << 200 << 0;
        QTest::newRow("token not JSON") << QByteArray("<html/>") << 200 << ok << 200 << 0;
        QTest::newRow("chat status 500") << ok << 200 << QByteArray(R"({"result":"x"})") << 500 << 1;
        QTest::newRow("chat not JSON") << ok << 200 << QByteArray("result: x") << 200 << 1;
        QTest::newRow("chat connection dropped") << ok << 200 << QByteArray("!drop") << 200 << 1;
        QTest::newRow("chat reply without end") << ok << 200 << QByteArray("!endless") << 200 << 1;
        QTest::newRow("chat reply trickling in") << ok << 200 << QByteArray("!trickle") << 200 << 1;
        QTest::newRow("token reply of 300 MB") << QByteArray("!huge") << 200 << ok << 200 << 0;
        QTest::newRow("chat answer past its bound") << ok << 200 << QByteArray("!long") << 200 << 1;
        QTest::newRow("chat 200 without result")
            << ok << 200 << QByteArray(R"({"error_code":110,"error_msg":"Access token invalid"})") << 200 << 1;
    }
    void failedReplies()
    {
        QFETCH(QByteArray, tokenBody);
        QFETCH(int, tokenStatus);
        QFETCH(QByteArray, chatBody);
        QFETCH(int, chatStatus);
        QFETCH(int, chatRequests);
        if (tokenBody == "!huge") {
            devserver::Reply huge = json("{\"access_token\":\"");
            // This row's name puts the token reply at 300 MB: 300 << 20 = 314572800 bytes of t
            // inside the opened access_token string.
            huge.flood = devserver::Reply::Flood{"t", qint64(300) << 20, "\"}", true};
            server.setReply(kTokenPath, huge);
        } else if (!tokenBody.isEmpty()) {
            server.setReply(kTokenPath, json(tokenBody, tokenStatus));
        }
        if (chatBody == "!endless") {
            devserver::Reply endless = json("{\"result\":\"");
            // The result string is opened and followed by a repeating phrase, a reply that by its
            // row name has no end.
            endless.flood = devserver::Reply::Flood{"an answer that goes on "};
            server.setReply(kChatPath, endless);
        } else if (chatBody == "!trickle") {
            // A byte at a time, each well within the transfer time-out: only the deadline ends it.
            devserver::Reply trickle;
            // 1000 one-byte events, 400 / 4 = 100 ms apart, take 100 s. Each gap is well within
            // the 400 ms transfer time-out, so only the 800 ms deadline can end the request.
            trickle.events = QList<QByteArray>(1000, QByteArray("x"));
            trickle.eventIntervalMs = kTrickleTimeoutMs / 4;
            server.setReply(kChatPath, trickle);
            kit::HttpClient::shared().setTransferTimeout(std::chrono::milliseconds(kTrickleTimeoutMs));
        } else if (chatBody == "!long") {
            // The answer is one character past QVAnswerLimit::kMaxLength.
            server.setReply(kChatPath, answer(QString(QVAnswerLimit::kMaxLength + 1, u'x')));
        } else if (chatBody == "!drop") {
            devserver::Reply dropped = answer(QStringLiteral("never whole"));
            // The connection is dropped, so the answer never arrives whole.
            dropped.dropConnection = true;
            server.setReply(kChatPath, dropped);
        } else if (!chatBody.isEmpty()) {
            server.setReply(kChatPath, json(chatBody, chatStatus));
        }
        openScreen();
        // A reply kept whole however large would fail the process here, not take the machine.
        const HostileFiles::MemoryCeiling ceiling(qint64(512) << 20);
        ask(QStringLiteral("Hello?"));
        // emptyModel is the answer row being filled, and a failure fills it with the failure text.
        QTRY_COMPARE_WITH_TIMEOUT(screen->emptyModel->content, failureText(), waits::kSaveMs);
        waitIdle();
        // The count is 0 when the token step failed and 1 when the chat request was made.
        QCOMPARE(server.requests(kChatPath).size(), chatRequests);
        QCOMPARE(describe(rows()), (QStringList{"q:Hello?", "a:" + failureText()}));
        // The answer row is the second row, index 1, and it must have a cell.
        QVERIFY(screen->chatTabV->cellForRowAtIndexPath({0, 1}));
        // The stored file comes to match the rows on screen.
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(), describe(rows()), waits::kSaveMs);
        auto* cell = qobject_cast<QVChatTableViewCell*>(screen->chatTabV->cellForRowAtIndexPath({0, 1}));
        QVERIFY(cell);
        // A failure row shows no copy button.
        QVERIFY(cell->copyButton->isViewHidden());
        if (QTest::currentDataTag() == QLatin1String("chat 200 without result"))
            saveSnapshot(window.get(), QStringLiteral("chat-failure"));

        // The next question is taken and answered.
        kit::HttpClient::shared().setTransferTimeout(kit::HttpClient::kDefaultTransferTimeout);
        // Clearing every reply sends the token path back to its unset reply, so a failing token
        // reply set above no longer applies.
        server.clearReplies();
        server.setReply(kChatPath, answer(QStringLiteral("Yes")));
        ask(QStringLiteral("Again?"));
        waitIdle();
        // The first two rows are the failed exchange, and the new pair follows them.
        QCOMPARE(describe(rows()).mid(2), (QStringList{"q:Again?", "a:Yes"}));
    }

    // The token goes into the chat address as a query value and cannot change the request.
    void tokenIsAQueryValue()
    {
        // The token holds & and #, which would add a query key or a fragment if put into the
        // address unescaped.
        server.setReply(kTokenPath, json("{\"access_token\":\"24.a&model=x#f\"}"));
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        openScreen();
        ask(QStringLiteral("Hi"));
        waitIdle();
        const auto chats = server.requests(kChatPath);
        QCOMPARE(chats.size(), 1);
        // A single query item shows the token did not split the query.
        QCOMPARE(chats[0].query.size(), 1);
        QCOMPARE(chats[0].queryValue(QStringLiteral("access_token")), QStringLiteral("24.a&model=x#f"));
    }

    // n characters: shown one per tick, the first at once, the end at tick n + 1.
    void reveal()
    {
        const QString text = QString::fromUtf8("Hé👍🏽!");  // four user-perceived characters
        server.setReply(kChatPath, answer(text));
        openScreen();
        ask(QStringLiteral("Go"));
        // From here on, the reveal advances only when the test ticks it.
        const auto timer = holdReveal();
        // Counting starts at wordsAdd + 1, at least 1, because the first character shows without a
        // tick.
        int ticks = screen->wordsAdd + 1;
        QVERIFY(ticks >= 1);
        // What has shown so far is the start of the answer.
        QCOMPARE(describe(rows()).last(), QStringLiteral("a:") + text.left(screen->wordsAddText.size()));
        // The waiting row is gone once the reveal begins.
        QVERIFY(!describe(rows()).contains(QStringLiteral("w:")));
        QVERIFY(!screen->stopButton->isViewHidden());
        // While an answer is shown, the stop button is visible and the clear button takes no
        // touches.
        QVERIFY(!screen->rightButton->isUserInteractionEnabled());
        QStringList seen{screen->wordsAddText};
        while (screen->wordsTimer) {
            timer->timerStart();
            ++ticks;
            seen << screen->emptyModel->content;
        }
        // For n = 4 characters the count ends at 4 + 1 = 5.
        QCOMPARE(ticks, 4 + 1);
        QCOMPARE(screen->emptyModel->content, text);
        QCOMPARE(seen.last(), text);
        QVERIFY(seen.contains(QString::fromUtf8("Hé👍🏽")));
        // The thumbs-up without its modifier would be only half of the third character.
        QVERIFY(!seen.contains(QString::fromUtf8("Hé👍"))); // never half a character
        waitIdle();
        QCOMPARE(describe(rows()), (QStringList{"q:Go", "a:" + text}));
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(), describe(rows()), waits::kSaveMs);
        QVERIFY(screen->stopButton->isViewHidden());
    }

    // An empty result ends at the first tick: no character, no failure, the waiting row stays.
    void emptyResult()
    {
        // The chat reply carries an empty result.
        server.setReply(kChatPath, answer(QString()));
        openScreen();
        ask(QStringLiteral("Go"));
        waitIdle();
        // The waiting row stays next to an empty answer row.
        QCOMPARE(describe(rows()), (QStringList{"q:Go", "w:", "a:"}));
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(), describe(rows()), waits::kSaveMs);
    }

    void stop()
    {
        server.setReply(kChatPath, answer(QStringLiteral("The answer goes on for a while, one character at a time.")));
        openScreen();
        ask(QStringLiteral("Tell me"));
        const auto timer = holdReveal();
        // The reveal is ticked until 30 characters show, exactly "The answer goes on for a while".
        while (screen->wordsAddText.size() < 30)
            timer->timerStart();
        // The tap point lies within the stop button's own bounds.
        touch::tap(screen->stopButton, QPoint(66, 21));
        // Stopping ends the reveal timer at once, without waiting for a tick.
        QVERIFY(!screen->wordsTimer);
        // The answer is kept as a stopped row, marked a!:, holding only the part that was shown.
        QCOMPARE(describe(rows()), (QStringList{"q:Tell me", "a!:The answer goes on for a while"}));
        QTRY_VERIFY(screen->rightButton->isUserInteractionEnabled());
        QVERIFY(screen->stopButton->isViewHidden());
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(), describe(rows()), waits::kSaveMs);
        saveSnapshot(window.get(), QStringLiteral("chat-stopped"));
    }

    void clearAndRestart()
    {
        QVSaveReadChatTool::saveModels(records({"q:Old question", "a:Old answer"}));
        openScreen();
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.size(), std::size_t(2), waits::kLoadMs);
        QVERIFY(!screen->rightButton->isViewHidden());
        // With a stored conversation, the greeting shows whole at once and no headTimer runs.
        QCOMPARE(screen->headV->contentButton->currentTitle(), screen->headerText); // shown whole at once
        QVERIFY(!screen->headTimer);
        // The clear button empties the rows and the stored file, which then still exists but holds
        // nothing.
        touch::tap(screen->rightButton, QPoint(5, 5));
        QVERIFY(screen->sendFrameModels.empty());
        // Section 0 keeps one row even with no models.
        QCOMPARE(screen->chatTabV->numberOfRowsInSection(0), 1);
        QVERIFY(screen->rightButton->isViewHidden());
        const auto stored = QVSaveReadChatTool::readModels();
        QVERIFY(stored && stored->empty());

        // Reopening over the empty stored file types the greeting out through headTimer.
        closeScreen(); // restart
        openScreen();
        QVERIFY(screen->headTimer);
        // The first character shows at once; then one per tick, the bubble growing with them.
        const auto timer = screen->headTimer;
        // The timer's own ticking is stopped, and the loop ticks it by hand until headTimer is
        // cleared.
        timer->appleTimer->invalidate();
        const QString shown = screen->headV->contentButton->currentTitle();
        QVERIFY(!shown.isEmpty() && screen->headerText.startsWith(shown));
        const double avatarMidY = screen->headV->aiImgV->center().y;
        double height = 0;
        while (screen->headTimer) {
            timer->timerStart();
            const kit::Rect bubble = screen->headV->contentButton->frame();
            // Each tick, the bubble may only grow and must stay centred on the avatar.
            QVERIFY(bubble.height >= height);
            height = bubble.height;
            QCOMPARE(bubble.midY(), avatarMidY);
        }
        QCOMPARE(screen->headV->contentButton->currentTitle(), screen->headerText);
        QVERIFY(height > 60); // several lines
        QVERIFY(screen->rightButton->isViewHidden());
        saveSnapshot(window.get(), QStringLiteral("chat-greeting"));
    }

    // A question sent before the stored rows are installed keeps its rows after them.
    void sendBeforeStoredRowsArrive()
    {
        QVChatModels many;
        // 400 alternating rows, with questions at even i, give the screen a long load.
        for (int i = 0; i < 400; ++i)
            many.push_back(records({i % 2 ? "a:answer " + QString::number(i) : "q:question " + QString::number(i)})[0]);
        QVSaveReadChatTool::saveModels(many);
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        // The test does not wait for the rows, so the question may be sent while the load is still
        // running.
        openScreen(false);
        // The question is sent through sendButtonClickWithText rather than through keys.
        screen->sendButtonClickWithText(QStringLiteral("early"));
        waitIdle();
        QStringList expected = describe(many);
        expected << QStringLiteral("q:early") << QStringLiteral("a:ok");
        // The early exchange follows all 400 stored rows, both on screen and in the file.
        QCOMPARE(describe(rows()), expected);
        QTRY_COMPARE_WITH_TIMEOUT(storedRows(), expected, waits::kSaveMs);
    }

    // One line keeps the phone's 44 points (bar 50); each further line adds the system font's
    // line height at 18 points, up to 80 (bar 86).
    void inputGrowsAndShrinks_data()
    {
        QTest::addColumn<QString>("oneLine");
        QTest::newRow("latin") << QStringLiteral("one two");
        QTest::newRow("chinese") << QStringLiteral("你好，世界");
    }
    void inputGrowsAndShrinks()
    {
        QFETCH(QString, oneLine);
        server.setReply(kChatPath, answer(QStringLiteral("ok")));
        openScreen();
        const double tableHeight = screen->chatTabV->frame().height;
        // With empty input the bar is 50 high.
        QCOMPARE(screen->chatV->frame().height, 50.0);
        type(oneLine);
        QVERIFY(screen->chatLabel->isViewHidden());
        // One line keeps the input at 44 in either script, and nothing else moves.
        QCOMPARE(screen->chatTextV->frame().height, 44.0);
        QCOMPARE(screen->chatV->frame().height, 50.0);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight);
        // Three characters are added at a time until the text wraps to a second line.
        while (screen->chatTextV->frame().height == 44.0)
            type(oneLine.left(3));
        const double twoLines = screen->chatTextV->frame().height;
        QVERIFY2(std::abs(twoLines - 65) < 1, QByteArray::number(twoLines)); // 22 + 2 × 21.5 on the phone
        // The bar stays 6 taller than the input, and the table gives up what the input gained,
        // about 65 - 44 = 21.
        QCOMPARE(screen->chatV->frame().height, twoLines + 6);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight - (twoLines - 44));
        QTest::keyClicks(input(), QString(QStringLiteral(" word")).repeated(40));
        // The input is capped at 80 and the bar at 86, which leaves the table 80 - 44 = 36
        // shorter.
        QCOMPARE(screen->chatTextV->frame().height, 80.0);
        QCOMPARE(screen->chatV->frame().height, 86.0);
        // 86 - 7 - 36 = 43 here, and 7 on the one-line bar below, so the button keeps the same
        // distance from the bar's bottom.
        QCOMPARE(screen->chatBtn->frame().y, 86.0 - 7 - 36);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight - 36);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        // The stop button stays 64 above the bar.
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 64);
        // Return sends the text, and every frame returns to its one-line size.
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(screen->chatTextV->text(), QString());
        QCOMPARE(screen->chatTextV->frame().height, 44.0);
        QCOMPARE(screen->chatV->frame().height, 50.0);
        QCOMPARE(screen->chatBtn->frame().y, 7.0);
        QCOMPARE(screen->chatTabV->frame().height, tableHeight);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        // The placeholder shows again over the empty input.
        QVERIFY(!screen->chatLabel->isViewHidden());
        // The question sent by Return is answered before cleanup.
        waitIdle();
    }

    // A stored conversation in two scripts, a long answer and a stopped one, then the input with
    // one and with two lines: for a person to look at (TALQO_SNAPSHOTS).
    void conversationLooks()
    {
        const QString longAnswer = QStringLiteral(
            "当然可以！Here is a short poem about the sea:\n\n海风轻轻吹过沙滩，\n浪花一朵朵地开。\n"
            "The tide comes in, the tide goes out,\nand every wave forgets its doubt.\n\n"
            "希望你喜欢这首小诗。If you want, I can make it longer, rhyme it in Chinese, or change the mood.");
        QVSaveReadChatTool::saveModels(records({"q:你好！Can you write a short poem about the sea?", "a:" + longAnswer,
                                                "q:谢谢，再来一首 please", "a!:好的，我们先从第一段开始"}));
        openScreen();
        // All four stored rows are installed before the first snapshot.
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.size(), std::size_t(4), waits::kLoadMs);
        saveSnapshot(window.get(), QStringLiteral("chat-mixed"));
        type(QStringLiteral("你好 hello"));
        // This mixed text still fits on one line.
        QCOMPARE(screen->chatV->frame().height, 50.0);
        saveSnapshot(window.get(), QStringLiteral("chat-input-one-line"));
        type(QStringLiteral("，请写一首关于大海的诗 about the sea"));
        // Two lines put the bar between one line's 50 and the cap of 86.
        QVERIFY(screen->chatV->frame().height > 50);
        QVERIFY(screen->chatV->frame().height < 86);
        saveSnapshot(window.get(), QStringLiteral("chat-input-two-lines"));
    }

    // Answers in Arabic, in Hebrew and mixing both directions, with numbers and emoji: for a person
    // to look at (TALQO_SNAPSHOTS), each paragraph reading and aligned as the input would show it.
    void rightToLeftAnswersLook_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::newRow("chat-arabic") << QStringLiteral("Say hello in Arabic")
                                     << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0641\u064A "
                                                       "\u0639\u0627\u0645 2024 \u0645\u0639 Qt 6.4 \u0648 45.6% \u0645\u0646 "
                                                       "\u0627\u0644\u0646\u0627\u0633. ")
                                            .repeated(5);
        QTest::newRow("chat-hebrew") << QStringLiteral("Say hello in Hebrew")
                                     << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, \u05DE\u05D4 "
                                                       "\u05E9\u05DC\u05D5\u05DE\u05DA? \u05D4\u05DB\u05DC \u05D8\u05D5\u05D1 "
                                                       "\U0001F600 \u05EA\u05D5\u05D3\u05D4 (12.5%).\n")
                                            .repeated(4);
        QTest::newRow("chat-bidi-mixed")
            << QStringLiteral("Mix them")
            << QStringLiteral("Notes: \u05E2\u05D5\u05D3 3.5 4.5 ok see you at 10:30 \U0001F389\n"
                              "\u0645\u0631\u062D\u0628\u0627 Qt 6.4 \u0648 45.6% \u2728 \u0645\u0646 \u0627\u0644\u0646\u0627\u0633.\n"
                              "\u05E9\u05DC\u05D5\u05DD, this is English \U0001F1FA\U0001F1EF\U0001F1F5\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7 "
                              "\u05D1\u05E2\u05D1\u05E8\u05D9\u05EA.");
    }

    void rightToLeftAnswersLook()
    {
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QVSaveReadChatTool::saveModels(records({"q:" + question, "a:" + answer}));
        openScreen();
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.size(), std::size_t(2), waits::kLoadMs);
        // The data tag doubles as the snapshot name.
        saveSnapshot(window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

    void returnWhileAnsweringDoesNothing()
    {
        server.setReply(kChatPath, answer(QStringLiteral("a slow answer")));
        openScreen();
        ask(QStringLiteral("First"));
        // Return during an answer leaves the text in place and adds no rows, so the three rows of
        // First remain.
        QTest::keyClicks(input(), QStringLiteral("Second"));
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(screen->chatTextV->text(), QStringLiteral("Second"));
        QCOMPARE(screen->chatModels.size(), std::size_t(3));
        waitIdle();
        // Only one token request is made, the one for First.
        QCOMPARE(server.requests(kTokenPath).size(), 1);
        QTest::keyClick(input(), Qt::Key_Return); // idle again: now it sends
        // Sending adds three rows: a question, a waiting row and an answer.
        QCOMPARE(screen->chatModels.size(), std::size_t(6));
        waitIdle();
    }

    void emptyReturnAndOffline()
    {
        openScreen();
        // An empty Return adds no row and shows a toast.
        QTest::keyClick(input(), Qt::Key_Return);
        QVERIFY(screen->chatModels.empty());
        QCOMPARE(toastText(), localizedString(QStringLiteral("mavroSendEmptyMsg")));

        QTest::keyClicks(input(), QStringLiteral("ab"));
        // The network goes away after ab is typed, and typing c then deleting it leaves ab.
        networkAvailable = false;
        QTest::keyClicks(input(), QStringLiteral("c"));
        QTest::keyClick(input(), Qt::Key_Backspace);
        QTest::keyClick(input(), Qt::Key_Return);
        // Return while offline keeps the text, shows the lost-network toast and makes no request.
        QCOMPARE(screen->chatTextV->text(), QStringLiteral("ab"));
        QCOMPARE(toastText(), localizedString(QStringLiteral("chatNetLost")));
        QVERIFY(screen->chatModels.empty());
        QCOMPARE(server.requests(kTokenPath).size(), 0);
    }

    void copyRow()
    {
        server.setReply(kChatPath, answer(QStringLiteral("Copied answer")));
        openScreen();
        ask(QStringLiteral("Copy me"));
        waitIdle();
        saveSnapshot(window.get(), QStringLiteral("chat-conversation"));
        // The question row and the answer row each copy their own content.
        for (int row : {0, 1}) {
            auto* cell = qobject_cast<QVChatTableViewCell*>(screen->chatTabV->cellForRowAtIndexPath({0, row}));
            QVERIFY(cell);
            QVERIFY(!cell->copyButton->isViewHidden());
            touch::tap(cell->copyButton, QPoint(10, 10));
            QCOMPARE(kit::Pasteboard::general().string(), rows()[std::size_t(row)]->content);
            QCOMPARE(toastText(), localizedString(QStringLiteral("chatLanguageCopied")));
            QTRY_VERIFY(!currentOverlay()); // the toast takes every touch while shown
        }
    }

    void keyboardMovesTheInputBar()
    {
        openScreen();
        const kit::Rect table = screen->chatTabV->frame();
        // A 300-point keyboard at the bottom of the 812-point screen shrinks the table to 812 - 88
        // - 50 - 300 = 374, with the bar right under it.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, {0, 812 - 300, 375, 300});
        QCOMPARE(screen->chatTabV->frame().height, 812 - (44 + 44) - 50 - 300.0);
        QCOMPARE(screen->chatV->frame().y, screen->chatTabV->frame().maxY());
        QCOMPARE(screen->stopButton->frame().y, screen->chatV->frame().y - 64);
        kit::Keyboard::post(kit::Keyboard::willHideNotification, {0, 812, 375, 300});
        // Hiding the keyboard restores the table's frame.
        QCOMPARE(screen->chatTabV->frame(), table);
        QCOMPARE(screen->chatV->frame().y, table.maxY());
        // Focus on a desktop: a keyboard of no height leaves the bar above the tab bar.
        kit::Keyboard::post(kit::Keyboard::willShowNotification, {0, 812, 375, 0});
        QCOMPARE(screen->chatTabV->frame(), table);
    }

    // A tap on the table, or on a row's bubble, ends the editing of the input.
    void tapEndsEditing()
    {
        server.setReply(kChatPath, answer(QStringLiteral("Tap me")));
        openScreen();
        ask(QStringLiteral("Hello"));
        waitIdle();
        QVERIFY(screen->chatTextV->becomeFirstResponder());
        // The tap point is 20 above the table's bottom, below the two rows.
        touch::tap(screen->chatTabV, QPoint(200, int(screen->chatTabV->frame().height) - 20)); // below the rows
        QTRY_VERIFY(!screen->chatTextV->isFirstResponder());

        QVERIFY(screen->chatTextV->becomeFirstResponder());
        auto* cell = qobject_cast<QVChatTableViewCell*>(screen->chatTabV->cellForRowAtIndexPath({0, 1}));
        QVERIFY(cell);
        // A tap on the answer's bubble ends editing as well.
        touch::tap(cell->contentButton, QPoint(10, 10));
        QTRY_VERIFY(!screen->chatTextV->isFirstResponder());
    }

    // A long conversation moves under a finger that drags from a bubble, as from the space
    // between them; the bubble does not count it as a tap.
    void dragFromABubbleScrolls()
    {
        QVChatModels many;
        for (int i = 0; i < 40; ++i)
            many.push_back(records({i % 2 ? "a:answer " + QString::number(i) : "q:question " + QString::number(i)})[0]);
        QVSaveReadChatTool::saveModels(many);
        openScreen();
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.size(), std::size_t(40), waits::kLoadMs);
        QVERIFY(screen->chatTextV->becomeFirstResponder());
        // Row 38 must have a cell before the drag starts from its bubble.
        auto* cell = qobject_cast<QVChatTableViewCell*>(screen->chatTabV->cellForRowAtIndexPath({0, 38}));
        QVERIFY(cell);
        const double before = screen->chatTabV->contentOffset().y;
        const QPoint at = cell->contentButton->mapTo(screen->chatTabV, cell->contentButton->rect().center());
        touch::press(screen->chatTabV, at);
        for (int d = 20; d <= 200; d += 20)
            touch::move(screen->chatTabV, at + QPoint(0, d));
        touch::release(screen->chatTabV, at + QPoint(0, 200));
        // Dragging down by 200 lowers the content offset by the same 200.
        QCOMPARE(screen->chatTabV->contentOffset().y, before - 200);
        QVERIFY(screen->chatTextV->isFirstResponder()); // no tap on the bubble
    }

    // Destroyed while its input has focus (the window closing): nothing of it hears the keyboard go.
    void destroyedWhileEditing()
    {
        openScreen();
        QVERIFY(screen->chatTextV->becomeFirstResponder());
        QTRY_VERIFY(screen->chatTextV->isFirstResponder());
        // The QPointer turns null on deletion.
        delete screen.data();
        QVERIFY(!screen);
        // These posts must reach nothing of the deleted screen.
        kit::Keyboard::postWillShow();
        kit::Keyboard::postWillHide();
    }

    // Destroying the screen stops both timers.
    void teardownStopsBothTimers()
    {
        server.setReply(kChatPath, answer(QStringLiteral("An answer being typed")));
        openScreen();
        QVERIFY(screen->headTimer);
        const auto head = screen->headTimer;
        ask(QStringLiteral("Hi"));
        // The test waits for the reveal to start so that both timers exist.
        QTRY_VERIFY_WITH_TIMEOUT(screen->wordsTimer, waits::kSaveMs);
        const auto words = screen->wordsTimer;
        delete screen.data();
        // Both timers are invalid once the screen is gone.
        QVERIFY(!head->appleTimer->isValid());
        QVERIFY(!words->appleTimer->isValid());
    }

private:
    void openScreen(bool waitForRows = true);
    void closeScreen();
    // Types the question and presses Return, then checks that the last three rows are the
    // question, a waiting row and an empty answer row.
    void ask(const QString& question)
    {
        QTest::keyClicks(input(), question);
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(describe(screen->chatModels).mid(int(screen->chatModels.size()) - 3),
                 (QStringList{"q:" + question, "w:", "a:"}));
    }
    // Stops the reveal's own ticking once it has begun; the test ticks it by hand.
    std::shared_ptr<QVTimer> holdReveal()
    {
        // A failing QTRY_VERIFY returns without a value. The lambda keeps that return inside a
        // void function, so holdReveal can still return the timer.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(screen->wordsTimer, waits::bound(5000)); }();
        auto timer = screen->wordsTimer;
        timer->appleTimer->invalidate();
        return timer;
    }
    void waitIdle()
    {
        [&] {
            // Idle means no reveal timer and a clear button that takes touches. The lambda keeps
            // the macro's early return local, as in holdReveal.
            QTRY_VERIFY_WITH_TIMEOUT(!screen->wordsTimer && screen->rightButton->isUserInteractionEnabled(), waits::bound(10000));
        }();
    }
    QWidget* input() const { return screen->chatTextV->inputWidget(); }
    // Text committed by an input method, as Chinese is typed.
    void type(const QString& text)
    {
        // A single commit event inserts the whole text at once.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(input(), &commit);
    }
    QVChatModels rows() const
    {
        QVChatModels out;
        // Each frame model is turned back into its chat model so the rows can be described.
        for (const auto& f : screen->sendFrameModels)
            out.push_back(f->chatModel());
        return out;
    }
    QString toastText() const;
    // The conversation file as rows ("none" while there is no file).
    static QStringList storedRows()
    {
        const auto stored = QVSaveReadChatTool::readModels();
        return stored ? describe(*stored) : QStringList{QStringLiteral("none")};
    }
    void waitIdleIfAnswering()
    {
        // This waits only while an answer is still in progress.
        if (!screen->rightButton->isUserInteractionEnabled() || screen->wordsTimer)
            waitIdle();
    }

    devserver::DevServer server;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<kit::Window> window;
    QPointer<QVMavroViewController> screen;
};

void SendRoadTest::openScreen(bool waitForRows)
{
    // Each opening builds a fresh window.
    window = std::make_unique<kit::Window>();
    screen = new QVMavroViewController;
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The screen counts as loaded once the clear button takes touches.
    if (waitForRows) // the stored conversation is in: the screen takes questions
        QTRY_VERIFY_WITH_TIMEOUT(screen->rightButton->isUserInteractionEnabled(), waits::kLoadMs);
}

void SendRoadTest::closeScreen()
{
    if (screen)
        waitIdleIfAnswering();
    // Deleting through a null QPointer deletes nullptr, which does nothing.
    delete screen.data();
    window.reset();
    // Conversation writes still on the global queue land before the data root goes.
    QThreadPool::globalInstance()->waitForDone();
}

QString SendRoadTest::toastText() const
{
    // The toast is shown as the current overlay. Without one the text is empty.
    kit::ProgressOverlay* overlay = currentOverlay();
    return overlay ? overlay->label()->text() : QString();
}

QTEST_MAIN(SendRoadTest)
#include "tst_sendroad.moc"
