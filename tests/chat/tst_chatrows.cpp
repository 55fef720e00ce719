/*
 * Checks the chat's standalone pieces: how QVChatRoad builds the history sent with a question, how
 * it parses token and chat replies and splits text into characters, how QVChatFrameModel lays out
 * a row, and how one QVChatTableViewCell is reused across rows. Most checks are data-driven: each
 * `_data` slot fills a table of rows, and its partner slot fetches one row at a time and compares.
 * Records are built from short "kind:text" strings through chatrecords::make, and describeMessages
 * turns QVChatRoad's output back into "role:text" strings, so each expectation reads as a
 * transcript.
 */
#include "chat/QVChatFrameModel.h"
#include "chat/QVChatRoad.h"
#include "chat/QVChatTableViewCell.h"
#include "model/QVChatModel.h"
#include "services/QVAnswerLimit.h"
#include "services/QVLayout.h"

#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/core/UserDefaults.h"
#include "services/QVLocalization.h"
#include "support/ChatRecords.h"
#include "support/TempHome.h"

#include <QJsonObject>
#include <QtTest>

namespace {

// Passed to historyMessages as the failure text. A stored answer equal to it cuts the history off,
// as the "after a failure" row shows.
const QString kFailure = QStringLiteral("Something went wrong. Please try again later.");

QVChatModels conversation(const QStringList& rows) { return chatrecords::make(rows); }

} // namespace

class ChatRowsTest final : public QObject {
    Q_OBJECT
private slots:
    // As the expectations show, at most two answered exchanges come before the new question, so
    // Q1/A1 drop out once three are stored. Everything up to and including a failed answer is
    // dropped. Waiting rows and empty answers never appear. Each expected list starts with a "u:"
    // row and has an odd count.
    void historyWindow_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("first question") << QStringList{} << "Q1" << QStringList{"u:Q1"};
        QTest::newRow("two answered before")
            << QStringList{"q:Q1", "a:A1", "q:Q2", "a:A2"} << "Q3"
            << QStringList{"u:Q1", "a:A1", "u:Q2", "a:A2", "u:Q3"};
        QTest::newRow("three answered: oldest exchange drops out")
            << QStringList{"q:Q1", "w:", "a:A1", "q:Q2", "w:", "a:A2", "q:Q3", "w:", "a:A3"} << "Q4"
            << QStringList{"u:Q2", "a:A2", "u:Q3", "a:A3", "u:Q4"};
        QTest::newRow("after a failure") << QStringList{"q:Q1", "a:A1", "q:Q2", "a:" + kFailure} << "Q3"
                                         << QStringList{"u:Q3"};
        // A question whose text equals the failure text still goes out as the question. The
        // expectation drops the earlier Q1/A1 exchange, so only the question remains.
        QTest::newRow("question equal to the failure text")
            << QStringList{"q:Q1", "a:A1"} << kFailure << QStringList{"u:" + kFailure};
        // A stopped answer ("a!") is sent as an ordinary answer carrying only its shown text.
        QTest::newRow("stopped answer goes with its shown part")
            << QStringList{"q:Q1", "a!:Half an ans"} << "Q2"
            << QStringList{"u:Q1", "a:Half an ans", "u:Q2"};
        // Only the exact kFailure text counts as a failure. Another failure message in another
        // language passes through as an ordinary answer.
        QTest::newRow("old failure text in another language goes through")
            << QStringList{"q:Q1", "a:生成失败，请稍后重试"} << "Q2"
            << QStringList{"u:Q1", "a:生成失败，请稍后重试", "u:Q2"};
        QTest::newRow("stored waiting row and empty answer are skipped")
            << QStringList{"q:Q1", "w:", "a:"} << "Q2" << QStringList{"u:Q2"};
        // Without dropping the leading answer, the list would be greeting, Q1, A1, Q2: four items,
        // starting with an answer. The oldest goes, leaving the odd, question-first list.
        QTest::newRow("even count drops the oldest")
            << QStringList{"a:greeting", "q:Q1", "a:A1"} << "Q2"
            << QStringList{"u:Q1", "a:A1", "u:Q2"};
    }
    void historyWindow()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, question);
        QFETCH(QStringList, expected);
        QVChatModels records = conversation(before);
        // The new question is appended as the screen stores it: the question, a waiting row and an
        // empty answer. historyMessages must skip the last two.
        const QVChatModels mine = conversation({"q:" + question, "w:", "a:"});
        records.insert(records.end(), mine.begin(), mine.end());
        QCOMPARE(chatrecords::describeMessages(QVChatRoad::historyMessages(records, question, kFailure)), expected);
    }

    // An invalid QVariant means the parser must return nothing. A string "error" rejects the
    // token, but a non-string one is ignored. A result must be a string no longer than
    // QVAnswerLimit::kMaxLength. A failed request rejects everything, as do bodies that are not
    // JSON objects.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QVariant>("token");
        QTest::addColumn<QVariant>("result");

        const QVariant none;
        QTest::newRow("token") << QByteArray(R"({"access_token":"24.abc","expires_in":2592000})") << true
                               << QVariant("24.abc") << none;
        QTest::newRow("error and token") << QByteArray(R"({"error":"invalid_client","access_token":"t"})") << true
                                         << none << none;
        QTest::newRow("non-text error is ignored") << QByteArray(R"({"error":0,"access_token":"t"})") << true
                                                   << QVariant("t") << none;
        QTest::newRow("result") << QByteArray(R"({"result":"Hello"})") << true << none << QVariant("Hello");
        QTest::newRow("empty result is an answer") << QByteArray(R"({"result":""})") << true << none << QVariant("");
        // Builds {"result":"xxx…"} with the given number of x's, so the two bound rows accept
        // exactly kMaxLength characters and reject kMaxLength + 1.
        const auto result = [](qsizetype length) { return "{\"result\":\"" + QByteArray(length, 'x') + "\"}"; };
        QTest::newRow("result at the answer's bound") << result(QVAnswerLimit::kMaxLength) << true << none
                                                     << QVariant(QString(QVAnswerLimit::kMaxLength, u'x'));
        QTest::newRow("result past the answer's bound") << result(QVAnswerLimit::kMaxLength + 1) << true << none << none;
        QTest::newRow("service error object") << QByteArray(R"({"error_code":110,"error_msg":"x"})") << true
                                              << none << none;
        QTest::newRow("numeric result") << QByteArray(R"({"result":5})") << true << none << none;
        QTest::newRow("not 200") << QByteArray(R"({"result":"x","access_token":"t"})") << false << none << none;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << true << none << none;
        QTest::newRow("array") << QByteArray(R"([{"result":"x"}])") << true << none << none;
        QTest::newRow("empty object") << QByteArray("{}") << true << none << none;
        QTest::newRow("empty body") << QByteArray() << true << none << none;
    }
    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QVariant, token);
        QFETCH(QVariant, result);
        // Both parsers run on every body, so each row also checks that the other parser finds
        // nothing. For example, the "token" row must yield no result.
        const auto gotToken = QVChatRoad::accessToken(body, success);
        QCOMPARE(gotToken.has_value(), token.isValid());
        if (gotToken)
            QCOMPARE(*gotToken, token.toString());
        const auto gotResult = QVChatRoad::chatResult(body, success);
        QCOMPARE(gotResult.has_value(), result.isValid());
        if (gotResult)
            QCOMPARE(*gotResult, result.toString());
    }

    void rowLayout_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("stop");
        QTest::newRow("one-line question") << qint64(0) << "Hello?" << false;
        QTest::newRow("one-line answer") << qint64(1) << "Hi there." << false;
        QTest::newRow("long answer wraps") << qint64(1) << QString(60, u'w') + " " + QString(400, u'x') << false;
        QTest::newRow("stopped answer") << qint64(1) << "Half an ans" << true;
        QTest::newRow("short stopped answer: as wide as its notice") << qint64(1) << "Hi" << true;
        QTest::newRow("empty answer") << qint64(1) << "" << false;
        QTest::newRow("waiting row") << qint64(2) << "" << false;
    }
    void rowLayout()
    {
        QFETCH(qint64, type);
        QFETCH(QString, content);
        QFETCH(bool, stop);
        auto record = std::make_shared<QVChatModel>();
        record->type = type;
        record->content = content;
        record->stop = stop;
        QVChatFrameModel frame;
        frame.setChatModel(record);

        // Text wraps at W − 110 in the 14-point system font, and the bubble adds 10 points of
        // padding on each side. A stopped bubble is at least 141 wide (21 inset + 120 notice) and
        // 32 taller. For example, on a 375-wide screen text wraps at 265, so no bubble exceeds 285
        // = W − 90. "Hi" stopped is far narrower than 121, so its bubble is 141 wide.
        const double W = kScreenWidth();
        const kit::Size text = kit::Font::systemFont(14).boundingRect(content, {W - 110, kit::Font::kUnlimited}).size();
        const kit::Rect bubble = frame.contentRect();
        QCOMPARE(bubble.width, std::max(text.width + 20, stop ? 21 + 120.0 : 0.0));
        QCOMPARE(bubble.height, text.height + 20 + (stop ? 32 : 0));
        QVERIFY(bubble.width <= W - 90);
        QCOMPARE(bubble.y, 10.0);
        // Type 0 rows sit against the right margin, 20 points in. Other types start 20 points from
        // the left.
        QCOMPARE(bubble.x, type == 0 ? W - 20 - bubble.width : 20.0);
        // The 20-point icon sits 8 points beside the bubble, its bottom 8 above the bubble's.
        const kit::Point copy = frame.copyPoint();
        // Beside an answer, the icon starts 8 past the bubble's right edge. Beside a question, it
        // sits at x − 28, which is its 20-point width plus the 8-point gap.
        QCOMPARE(copy.x, type == 1 ? bubble.maxX() + 8 : bubble.x - 28);
        QCOMPARE(copy.y + 20, bubble.maxY() - 8);
        // The notice starts 10 padding + text height + 14 down and is 18 high. It ends 10 above
        // the bubble's bottom, since the bubble is text + 52 tall when stopped.
        QCOMPARE(frame.stopRect(), (stop ? kit::Rect{21, text.height + 24, 120, 18} : kit::Rect{}));
        // Row height is the bubble's bottom plus a 10-point margin.
        QCOMPARE(frame.cellRowHeight(), bubble.maxY() + 10);

        // Setting the record again lays it out anew (the reveal grows an answer this way).
        record->content += QStringLiteral("\nmore words");
        frame.setChatModel(record);
        QVERIFY(frame.contentRect().height > bubble.height);
    }

    // One cell shows rows one after another: nothing of a row stays when the next is shown.
    void reusedCellShowsOnlyItsRow()
    {
        TempHome home;
        kit::UserDefaults::resetStandardForTesting();
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        kit::TableView table(kit::Rect{0, 0, 375, 600});
        // The same cell gets every row below, so anything a row fails to reset would still show on
        // the next.
        QVChatTableViewCell* cell = QVChatTableViewCell::cell(&table);
        // Builds a fresh record and frame model for each call and gives them to the one cell. It
        // returns the frame so the cell's views can be compared with the frame's geometry.
        const auto show = [cell](qint64 type, const QString& content, bool stop) {
            auto record = std::make_shared<QVChatModel>();
            record->type = type;
            record->content = content;
            record->stop = stop;
            auto frame = std::make_shared<QVChatFrameModel>();
            frame->setChatModel(record);
            cell->setChatFrameModel(frame);
            return frame;
        };

        auto frame = show(1, QStringLiteral("Half"), true);
        QVERIFY(!cell->stopLabel->isViewHidden());
        QCOMPARE(cell->stopLabel->text(), localizedString(QStringLiteral("chatStopedReply")));
        // The bottom inset of 42 is the 10-point padding plus the 32 points a stopped bubble adds
        // for its notice.
        QCOMPARE(cell->contentButton->contentEdgeInsets(), (kit::EdgeInsets{10, 10, 42, 10}));
        QCOMPARE(cell->contentButton->backgroundImage(), kit::Image::named(QStringLiteral("you")));
        // Bubbles stretch in slices, their rounded corners and tail kept.
        QCOMPARE(cell->contentButton->backgroundImage().capInsets(), (kit::EdgeInsets{15, 15, 15, 15}));
        // The notice sits 21 points in and 4 under the text, wherever the bubble is.
        QCOMPARE(cell->stopLabel->frame().x, frame->contentRect().x + 21);
        QCOMPARE(cell->stopLabel->frame().width, 120.0);
        QVERIFY(!cell->copyButton->isViewHidden());
        // A short answer's bubble holds its whole notice, and the copy icon stays clear of it.
        const double noticeWidth = cell->stopLabel->font().boundingRect(cell->stopLabel->text(), {1000, 100}).width;
        QVERIFY(noticeWidth <= cell->stopLabel->frame().width);
        // The notice's text must end inside the bubble's 10-point right padding. The copy icon
        // starts at or past the bubble's right edge.
        QVERIFY(cell->stopLabel->frame().x + noticeWidth <= cell->contentButton->frame().maxX() - 10);
        QVERIFY(cell->copyButton->frame().x >= cell->contentButton->frame().maxX());

        // A question after a stopped answer must hide the notice, restore even insets and switch
        // the bubble image.
        frame = show(0, QStringLiteral("A question"), false);
        QVERIFY(cell->stopLabel->isViewHidden());
        QCOMPARE(cell->contentButton->contentEdgeInsets(), (kit::EdgeInsets{10, 10, 10, 10}));
        QCOMPARE(cell->contentButton->backgroundImage(), kit::Image::named(QStringLiteral("zuo")));
        QCOMPARE(cell->contentButton->backgroundImage().capInsets(), (kit::EdgeInsets{15, 15, 15, 15}));
        QCOMPARE(cell->contentButton->currentTitle(), QStringLiteral("A question"));
        QCOMPARE(cell->contentButton->frame(), frame->contentRect());
        QCOMPARE(cell->copyButton->frame(), (kit::Rect{frame->copyPoint().x, frame->copyPoint().y, 20, 20}));

        // An answer holding the localized failure text keeps its bubble but shows no copy icon.
        show(1, localizedString(QStringLiteral("createResultFailed")), false);
        QVERIFY(!cell->contentButton->isViewHidden());
        QVERIFY(cell->copyButton->isViewHidden());

        // An empty answer shows neither bubble nor copy icon.
        show(1, QString(), false);
        QVERIFY(cell->contentButton->isViewHidden());
        QVERIFY(cell->copyButton->isViewHidden());
    }

    // Expected splits keep user-perceived characters whole: a letter with its combining mark, a
    // surrogate pair, a joined emoji sequence, a flag pair and "\r\n" are each one entry. Empty
    // text gives an empty list.
    void splitCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("characters");
        QTest::newRow("latin") << "Hi!" << QStringList{"H", "i", "!"};
        QTest::newRow("chinese") << "你好" << QStringList{"你", "好"};
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301a") << QStringList{QString::fromUtf8("e\u0301"), "a"};
        QTest::newRow("surrogate pair emoji") << QString::fromUtf8("a😀") << QStringList{"a", QString::fromUtf8("😀")};
        QTest::newRow("family emoji sequence")
            << QString::fromUtf8("👨‍👩‍👧x") << QStringList{QString::fromUtf8("👨‍👩‍👧"), "x"};
        QTest::newRow("flag") << QString::fromUtf8("🇯🇵") << QStringList{QString::fromUtf8("🇯🇵")};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("newline") << "a\r\nb" << QStringList{"a", "\r\n", "b"};
    }
    void splitCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, characters);
        QCOMPARE(QVChatRoad::splitCharacters(text), characters);
    }
};

QTEST_MAIN(ChatRowsTest)
#include "tst_chatrows.moc"
