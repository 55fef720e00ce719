/*
 * Tests that Application::openURL hands only well-formed URLs to the handler installed with
 * setUrlHandler and reports that handler's answer through its completion. It also tests that
 * canOpenURL accepts web links with a host and mail links, and accepts other schemes only while a
 * handler is installed. The handler is process-wide state, so cleanup clears it after each row and
 * no row's handler answers for the next.
 */
#include "kit/ui/Application.h"

#include <QtTest>
#include <optional>

using namespace kit;

class OpenUrlTest final : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after every data row. Resetting to an empty handler keeps the always-true
    // handler from canOpenURL's "handler installed" row away from later rows such as "unknown
    // scheme".
    void cleanup() { Application::setUrlHandler({}); }

    // Only a well-formed URL reaches the opener; the completion tells what the opener said.
    void openURLGoesThroughTheInstalledHandler_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("handlerOpens");
        QTest::addColumn<bool>("reachesHandler");
        QTest::addColumn<bool>("opened");
        QTest::newRow("web link opened") << QUrl(QStringLiteral("https://example.org/a?b=c")) << true << true << true;
        // A declining handler still sees the URL, so reachesHandler is true while opened is false.
        QTest::newRow("settings link declined") << QUrl(QStringLiteral("app-settings:")) << false << true << false;
        // The unclosed IPv6 bracket makes QUrl invalid, so the URL is turned away before any
        // handler call even though the handler would open it.
        QTest::newRow("malformed link") << QUrl(QStringLiteral("http://[::1")) << true << false << false;
        QTest::newRow("empty link") << QUrl() << true << false << false;
    }
    void openURLGoesThroughTheInstalledHandler()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, handlerOpens);
        QFETCH(bool, reachesHandler);
        QFETCH(bool, opened);
        QList<QUrl> seen;
        // Each call is recorded so the test can count how many calls reached the handler; the
        // return value is this row's handlerOpens.
        Application::setUrlHandler([&](const QUrl& u) {
            seen << u;
            return handlerOpens;
        });
        std::optional<bool> result;
        Application::shared().openURL(url, [&](bool ok) { result = ok; });
        // The completion may arrive later from the event loop; QTRY_VERIFY spins the loop until it
        // does or the default timeout passes.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, opened);
        QCOMPARE(seen, reachesHandler ? QList<QUrl>{url} : QList<QUrl>{});
        // The count is checked with no wait, so this call without a completion must reach the
        // handler before returning: two calls for rows that reach it, zero for the rest.
        Application::shared().openURL(url); // no completion: as the settings page is opened
        QCOMPARE(seen.size(), reachesHandler ? 2 : 0);
    }

    // What a screen may hand on: web links need a host; mail and file links are the desktop's.
    void canOpenURL_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<bool>("can");
        QTest::newRow("https page") << QUrl(QStringLiteral("https://store.example.com/app/id1?action=write-review")) << false << true;
        QTest::newRow("web link without host") << QUrl(QStringLiteral("https:/app/id1")) << false << false;
        QTest::newRow("mail") << QUrl(QStringLiteral("mailto:?subject=a")) << false << true;
        QTest::newRow("relative") << QUrl(QStringLiteral("/app/id1")) << false << false;
        QTest::newRow("unknown scheme") << QUrl(QStringLiteral("itms-apps://x/app/id1")) << false << false;
        // The same URL as the row above turns openable only because a handler is now installed.
        QTest::newRow("unknown scheme, handler installed") << QUrl(QStringLiteral("itms-apps://x/app/id1")) << true << true;
        // Even with a handler installed, a malformed URL cannot be opened.
        QTest::newRow("malformed") << QUrl(QStringLiteral("http://[::1")) << true << false;
    }
    void canOpenURL()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, withHandler);
        QFETCH(bool, can);
        if (withHandler)
            Application::setUrlHandler([](const QUrl&) { return true; });
        QCOMPARE(Application::shared().canOpenURL(url), can);
    }
};

QTEST_MAIN(OpenUrlTest)
#include "tst_openurl.moc"
