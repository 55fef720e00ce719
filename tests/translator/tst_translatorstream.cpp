#include "TranslatorFixture.h"

#include "services/QVAnswerLimit.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"
#include "support/Touch.h"
#include "support/WaitBounds.h"

#include "kit/text/Font.h"
#include "kit/ui/Label.h"

#include <QJsonObject>
#include <thread>

Q_DECLARE_METATYPE(devserver::Reply)

using namespace translatortest;

class TestTranslatorStream : public QObject, private Fixture {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startAll()); }
    void cleanupTestCase() { stopAll(); }
    void init()
    {
        freshCase();
        // A known identifier: the stream goes out without a login.
        kit::Keychain::setPassword(QStringLiteral("user-1"), QVUserInfo::keychainService(), QStringLiteral("userUUID"));
    }
    void cleanup() { endCase(); }

    // How each kind of stream ends the answer; the file always holds the rows shown afterwards.
    void outcomes_data()
    {
        QTest::addColumn<devserver::Reply>("reply");
        QTest::addColumn<QStringList>("answer"); // the rows after the question; "failed": the failure text
        const QString failed = QStringLiteral("failed");
        const auto dropped = [](const QStringList& pieces) {
            devserver::Reply r = events(pieces);
            r.dropConnection = true;
            return r;
        };
        const auto reset = [](const QStringList& pieces) {
            devserver::Reply r = events(pieces);
            r.resetConnection = true;
            return r;
        };
        QTest::newRow("pieces then [DONE]") << events({"Bon", "jour", " !", "[DONE]"}) << QStringList{"a:Bonjour !"};
        QTest::newRow("[DONE] first") << events({"[DONE]"}) << QStringList{"w:", "a:"};
        QTest::newRow("empty piece then [DONE]") << events({"", "[DONE]"}) << QStringList{"w:", "a:"};
        QTest::newRow("errno as a text") << events({R"(data: {"errno":"200","data":"x"})"}) << QStringList{failed};
        QTest::newRow("errno not 200") << events({"Bon", R"(data: {"errno":500,"data":"busy"})"}) << QStringList{failed};
        QTest::newRow("not JSON after two pieces") << events({"Bon", "jour", "data: nonsense"}) << QStringList{failed};
        QTest::newRow("data not a text") << events({R"(data: {"errno":200,"data":7})"}) << QStringList{failed};
        // Sent without measure: the stream is cut off at its bound, even after pieces.
        const auto flooded = [](const QStringList& pieces, QByteArray start, QByteArray pattern) {
            devserver::Reply r = events(pieces);
            r.events->append(start);
            r.flood = devserver::Reply::Flood{pattern};
            return r;
        };
        QTest::newRow("an event that never ends") << flooded({"Bon"}, "data: ", "x") << QStringList{failed};
        QTest::newRow("an event of endless lines") << flooded({}, {}, "data: " + QByteArray(999, 'x') + "\n")
                                                   << QStringList{failed};
        QTest::newRow("comments are no pieces") << events({": keep-alive", "Hi", "[DONE]"}) << QStringList{"a:Hi"};
        QTest::newRow("status 500") << devserver::Reply{500, R"({"errno":500})"} << QStringList{failed};
        QTest::newRow("status 401") << devserver::Reply{401, R"({"errno":401})"} << QStringList{failed};
        QTest::newRow("closed before [DONE] with pieces") << events({"Bon", "jour"}) << QStringList{"a:Bonjour"};
        QTest::newRow("closed before [DONE] without pieces") << events({}) << QStringList{failed};
        // A cut connection is no clean end: what came is not an answer.
        QTest::newRow("connection dropped after pieces") << dropped({"Bon", "jour"}) << QStringList{failed};
        QTest::newRow("connection dropped without pieces") << dropped({}) << QStringList{failed};
        QTest::newRow("connection reset after pieces") << reset({"Bon", "jour"}) << QStringList{failed};
        QTest::newRow("connection reset without pieces") << reset({}) << QStringList{failed};
    }
    void outcomes()
    {
        QFETCH(devserver::Reply, reply);
        QFETCH(QStringList, answer);
        answer.replaceInStrings(QRegularExpression("^failed$"), "a:" + failureText());
        server.setReply(kStreamPath, reply);
        open();
        ask(QStringLiteral("hello"));
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "w:", "a:"}));
        QVERIFY(!screen->rightButton->isUserInteractionEnabled());
        QVERIFY(!screen->chatBtn->isUserInteractionEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        QCOMPARE(rows(), welcome() + QStringList{"q:hello"} + answer);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
        QVERIFY(screen->chatBtn->isUserInteractionEnabled());
        QVERIFY(screen->chatLabel->isVisibleTo(screen->chatV));

        // The request as the back end expects it.
        const auto sent = server.requests(kStreamPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("authorization"), QByteArray("user-1"));
        QCOMPARE(sent[0].header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(sent[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(sent[0].json.toObject(), (QJsonObject{{"content", "hello"}, {"lang", QStringLiteral("中文")}}));
        // The answer row carries the target's locale for reading aloud.
        QCOMPARE(screen->chatModels.back()->languageApple, QString("zh-CN"));
        QCOMPARE(server.requests(kLoginPath).size(), 0);
    }

    // However an answer comes, past its bound the stream ends as a broken one does: the input is
    // free again and what came before is still there when the screen opens again.
    void answerPastItsBound_data()
    {
        QTest::addColumn<devserver::Reply>("reply");
        QTest::newRow("one piece past it") << events({"Bon", QString(QVAnswerLimit::kMaxLength, u'x'), "[DONE]"});
        // Twice the bound in pieces of 64 characters.
        devserver::Reply many = events({"Bon"});
        const QByteArray piece = devserver::DevServer::translatorEvent(QString(64, u'x'));
        many.flood = devserver::Reply::Flood{piece, piece.size() * (2 * QVAnswerLimit::kMaxLength / 64),
                                             devserver::DevServer::translatorEvent(QStringLiteral("[DONE]"))};
        QTest::newRow("small pieces past it") << many;
    }
    void answerPastItsBound()
    {
        QFETCH(devserver::Reply, reply);
        server.setReply(kStreamPath, events({"Bon", "jour", "[DONE]"}));
        open();
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        server.setReply(kStreamPath, reply);
        {
            // An answer kept whole however long would fail the process here, not take the machine.
            const HostileFiles::MemoryCeiling ceiling(qint64(1) << 30);
            ask(QStringLiteral("again"));
            QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        }
        const QStringList expected = welcome() + QStringList{"q:hello", "a:Bonjour", "q:again", "a:" + failureText()};
        QCOMPARE(rows(), expected);
        QVERIFY(screen->chatBtn->isUserInteractionEnabled());
        reopen();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), expected, waits::kLoadMs);
    }

    // Comment lines without number log a few lines, then their count when the stream ends.
    void manyCommentsLogLittle()
    {
        constexpr int kComments = 20000;
        server.setReply(kStreamPath, events({QString(": keep-alive\n").repeated(kComments).chopped(1), "Hi", "[DONE]"}));
        const LogCapture log(QStringLiteral("talqo.*.debug=true"));
        open();
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        QCOMPARE(rows().last(), QString("a:Hi"));
        QTRY_VERIFY_WITH_TIMEOUT(!log.linesContaining(QStringLiteral("%1 comment lines").arg(kComments)).isEmpty(), waits::kReplyMs);
        QVERIFY2(log.linesContaining(QStringLiteral("comment")).size() <= 4, qPrintable(QString::number(log.lines().size())));
    }

    // The devserver's own stream, the way the running application gets it.
    void devserverAnswer()
    {
        server.reset();
        kit::Keychain::deletePasswordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        open();
        ask(QStringLiteral("good morning"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        QCOMPARE(rows().last(), "a:" + devserver::DevServer::translation(QStringLiteral("good morning"), QStringLiteral("中文")));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
        saveSnapshot(window.get(), QStringLiteral("translator-answer"));
    }

    // A first piece that is empty shows the stop button and keeps the waiting row; the next one
    // takes its place.
    void emptyFirstPieceKeepsTheWaitingRow()
    {
        server.setReply(kStreamPath, events({""}, true));
        open();
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->stopButton->isViewHidden(), waits::kSaveMs);
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "w:", "a:"}));
        QVERIFY(screen->isAnswering());
        touch::tap(screen->stopButton, QPoint(66, 21));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "w:", "a!:"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
    }

    // Stop after two pieces keeps them, marked stopped, stores them and frees the controls; what
    // the stream would still send, and the next answer's pieces, never reach the stopped row.
    void stopAfterTwoPieces()
    {
        server.setReply(kStreamPath, events({"Bon", "jour"}, true));
        open();
        ask(QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(rows().mid(2), (QStringList{"q:hello", "a:Bonjour"}), waits::kSaveMs);
        QCOMPARE(screen->emptyStr, QString("Bonjour"));
        QVERIFY(!screen->stopButton->isViewHidden());
        const int ended = server.finishedStreams();
        touch::tap(screen->stopButton, QPoint(66, 21));
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "a!:Bonjour"}));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);

        // The held stream ends late: nothing changes.
        server.releaseHeldStreams();
        QTRY_VERIFY_WITH_TIMEOUT(server.finishedStreams() > ended, waits::kReplyMs);
        QCoreApplication::processEvents();
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "a!:Bonjour"}));
        QVERIFY(idle());

        server.setReply(kStreamPath, events({"Salut", "[DONE]"}));
        ask(QStringLiteral("hi"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "a!:Bonjour", "q:hi", "a:Salut"}));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
    }

    // A stop while a long paragraph with emoji is broken on a worker keeps all of it, stopped and
    // stored; once the worker is done, every piece has been shown and none waits.
    void stopWhileALongParagraphIsBroken()
    {
        const QString piece = QStringLiteral("great idea \U0001F389 ").repeated(1100);
        server.setReply(kStreamPath, events({piece}, true));
        int shown = 0;
        QVTranslatorViewController::pieceShownProbe = [&shown](auto) { ++shown; };
        open();
        ask(QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->emptyStr, piece, waits::kSaveMs);
        touch::tap(screen->stopButton, QPoint(66, 21));
        QTRY_COMPARE_WITH_TIMEOUT(rows().mid(2), (QStringList{"q:hello", "a!:" + piece}), waits::kSaveMs);
        QCOMPARE(screen->sendFrameModels.back()->text(), piece);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QTRY_COMPARE_WITH_TIMEOUT(shown, 1, waits::kSaveMs);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
        QVTranslatorViewController::pieceShownProbe = nullptr;
    }

    // Clearing while an answer streams (the clear button refuses touches then, but the clear
    // itself must hold) ends it: later events change nothing and the controls are free.
    void lateEventsAfterClear()
    {
        server.setReply(kStreamPath, events({"Bon"}, true));
        open();
        ask(QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(screen->emptyStr, QString("Bon"), waits::kSaveMs);
        screen->clearClick();
        QCOMPARE(rows(), welcome());
        QVERIFY(idle());
        server.releaseHeldStreams();
        QTRY_VERIFY_WITH_TIMEOUT(server.finishedStreams() > 0, waits::kReplyMs);
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(rows(), welcome());
        QCOMPARE(stored(), welcome());
    }

    // A stream that sends nothing keeps the answer waiting until it is stopped or cleared; the
    // clear ends it and stores the welcome pair.
    void silentStream()
    {
        server.setReply(kStreamPath, events({}, true));
        open();
        ask(QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests(kStreamPath).size(), 1, waits::kSaveMs);
        QVERIFY(screen->isAnswering());
        QCOMPARE(rows().mid(2), (QStringList{"q:hello", "w:", "a:"}));
        screen->clearClick();
        QVERIFY(idle());
        QCOMPARE(stored(), welcome());
    }

    // Without an identifier the first send logs in, keeps the "uuid" and streams with it; the
    // next send goes straight to the stream.
    void loginOnce()
    {
        kit::Keychain::deletePasswordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        server.setReply(kStreamPath, events({"ok", "[DONE]"}));
        open();
        ask(QStringLiteral("one"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(server.requests(kLoginPath).size(), 1);
        const std::optional<QString> identifier = storedIdentifier();
        QVERIFY(identifier && !identifier->isEmpty());
        QCOMPARE(server.requests(kStreamPath).last().header("authorization"), identifier->toUtf8());
        QCOMPARE(rows().last(), QString("a:ok"));

        ask(QStringLiteral("two"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(server.requests(kLoginPath).size(), 1);
        QCOMPARE(server.requests(kStreamPath).size(), 2);
    }

    void failedLogin_data()
    {
        QTest::addColumn<devserver::Reply>("login");
        QTest::newRow("status 500") << devserver::Reply{500, R"({"data":{"uuid":"u"}})"};
        QTest::newRow("empty uuid") << devserver::Reply{200, R"({"data":{"uuid":""}})"};
        QTest::newRow("no data") << devserver::Reply{200, R"({"code":200})"};
        QTest::newRow("uuid not a text") << devserver::Reply{200, R"({"data":{"uuid":12}})"};
        QTest::newRow("not JSON") << devserver::Reply{200, "uuid"};
        // An identifier that would break out of its header, or that no server takes as one.
        const auto uuid = [](const QByteArray& json) {
            return devserver::Reply{200, "{\"data\":{\"uuid\":\"" + json + "\"}}"};
        };
        QTest::newRow("uuid with CR LF") << uuid("abc\\r\\nX-Evil: 1");
        QTest::newRow("uuid with LF") << uuid("abc\\nX-Evil: 1");
        QTest::newRow("uuid with NUL") << uuid("abc\\u0000d");
        QTest::newRow("uuid with a tab") << uuid("abc\\td");
        QTest::newRow("uuid with DEL") << uuid("abc\\u007fd");
        QTest::newRow("uuid with NEL") << uuid("abc\\u0085X-Evil: 1");
        QTest::newRow("uuid with U+009B") << uuid("abc\\u009bd");
        QTest::newRow("uuid with U+0080") << uuid("abc\\u0080d");
        QTest::newRow("uuid with a line separator") << uuid("abc\\u2028X-Evil: 1");
        QTest::newRow("uuid with a paragraph separator") << uuid("abc\\u2029d");
        QTest::newRow("uuid of 257 characters") << uuid(QByteArray(257, 'u'));
        QTest::newRow("uuid of 10 MB") << uuid(QByteArray(10 * 1024 * 1024, 'u'));
    }
    void failedLogin()
    {
        QFETCH(devserver::Reply, login);
        kit::Keychain::deletePasswordForService(QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        server.setReply(kLoginPath, login);
        open();
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(rows(), welcome() + QStringList({"q:hello", "a:" + failureText()}));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
        QCOMPARE(server.requests(kStreamPath).size(), 0);
        QVERIFY(!storedIdentifier());
    }

    // A stored identifier that cannot be a header value counts as none: the login replaces it,
    // and the stream carries the new one alone. The longest usable one is sent as it is.
    void unusableStoredIdentifier_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("usable");
        QTest::newRow("CR LF") << QStringLiteral("abc\r\nX-Evil: 1") << false;
        QTest::newRow("NUL") << QStringLiteral("abc") + QChar(0) + QStringLiteral("d") << false;
        QTest::newRow("DEL") << QStringLiteral("abc\x7f") << false;
        QTest::newRow("NEL") << QStringLiteral("abc") + QChar(0x85) + QStringLiteral("X-Evil: 1") << false;
        QTest::newRow("U+009F") << QStringLiteral("abc") + QChar(0x9F) << false;
        QTest::newRow("line separator") << QStringLiteral("abc") + QChar(0x2028) + QStringLiteral("X-Evil: 1") << false;
        QTest::newRow("non-ASCII letters") << QStringLiteral("abc\u00e9\u00a0\u4e00") << true;
        QTest::newRow("257 characters") << QString(257, u'u') << false;
        // Near the most the keychain file keeps (1 MiB).
        QTest::newRow("1 MB") << QString(1000 * 1000, u'u') << false;
        QTest::newRow("256 characters") << QString(256, u'u') << true;
    }
    void unusableStoredIdentifier()
    {
        QFETCH(QString, kept);
        QFETCH(bool, usable);
        kit::Keychain::setPassword(kept, QVUserInfo::keychainService(), QStringLiteral("userUUID"));
        server.setReply(kStreamPath, events({"ok", "[DONE]"}));
        open();
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        QCOMPARE(rows().last(), QString("a:ok"));
        QCOMPARE(server.requests(kLoginPath).size(), usable ? 0 : 1);
        const std::optional<QString> identifier = storedIdentifier();
        QVERIFY(identifier);
        QCOMPARE(*identifier == kept, usable);
        const auto sent = server.requests(kStreamPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("authorization"), identifier->toUtf8());
        QVERIFY(sent[0].header("x-evil").isEmpty());
    }

    void longPieceIsBrokenOffTheMainThread_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("prose") << QStringList{QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(6000)};
        QTest::newRow("a run without spaces") << QStringList{QStringLiteral("0123456789").repeated(20000)};
        // Each short piece grows a paragraph with emoji too long to lay out again while drawing.
        QTest::newRow("a paragraph with emoji growing")
            << QStringList{QStringLiteral("great idea 🎉 ").repeated(120), QStringLiteral("ok 👍 "), QStringLiteral("fine"),
                           QStringLiteral(" 🎉")};
    }
    // A long text is broken into lines on a worker while the window goes on answering; the main
    // thread takes the lines and breaks little of it itself, whether it comes at once or grows.
    void longPieceIsBrokenOffTheMainThread()
    {
        QFETCH(QStringList, pieces);
        // Apart, so that each is shown before the next comes.
        server.setReply(kStreamPath, events(pieces + QStringList{"[DONE]"}, false, 150));
        auto record = std::make_shared<QVChatModel>();
        record->type = 1;
        record->content = pieces.join(QString());
        QVLanguageFrameModel expected;
        std::thread([&] { expected.setChatModel(record); }).join();
        open();
        const qint64 before = kit::Font::breakStatsOfThisThread().characters;
        ask(QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::bound(10000));
        QTRY_COMPARE_WITH_TIMEOUT(rows().mid(2), (QStringList{"q:hello", "a:" + record->content}), waits::kSaveMs);
        // The row shows all of it once the worker's lines have come.
        QTRY_COMPARE_WITH_TIMEOUT(screen->sendFrameModels.back()->text(), record->content, waits::kSaveMs);
        QCOMPARE(screen->sendFrameModels.back()->contentRect(), expected.contentRect());
        const qint64 broken = kit::Font::breakStatsOfThisThread().characters - before;
        QVERIFY2(broken < record->content.size() / 10, qPrintable(QString::number(broken)));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), rows(), waits::kSaveMs);
    }

    // Return sends the whole text unchanged, refuses while an answer runs, asks for text when
    // empty; offline every key is refused.
    void returnRules()
    {
        server.setReply(kStreamPath, events({"x"}, true));
        open();
        QTest::keyClick(input(), Qt::Key_Return);
        QCOMPARE(rows(), welcome());
        ask(QStringLiteral("  "));
        QCOMPARE(rows().mid(2), (QStringList{"q:  ", "w:", "a:"}));
        QTRY_COMPARE_WITH_TIMEOUT(rows().mid(2), (QStringList{"q:  ", "a:x"}), waits::kSaveMs);
        ask(QStringLiteral("more"));
        QCOMPARE(rows().size(), 4);
        QCOMPARE(screen->chatTextV->text(), QString("more"));
        screen->stopButtonClick();
        QTRY_VERIFY_WITH_TIMEOUT(idle(), waits::kSaveMs);
        screen->chatTextV->setText(QString());
        networkAvailable = false;
        QTest::keyClicks(input(), QStringLiteral("y"));
        QCOMPARE(screen->chatTextV->text(), QString());
        QCOMPARE(server.requests(kStreamPath).size(), 1);
    }
};

QTEST_MAIN(TestTranslatorStream)
#include "tst_translatorstream.moc"
