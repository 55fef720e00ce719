#include "kit/ui/Application.h"

#include <QtTest>
#include <optional>

using namespace kit;

class OpenUrlTest final : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Application::setUrlHandler({}); }

    // Only a well-formed URL reaches the opener; the completion tells what the opener said.
    void openURLGoesThroughTheInstalledHandler_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("handlerOpens");
        QTest::addColumn<bool>("reachesHandler");
        QTest::addColumn<bool>("opened");
        QTest::newRow("web link opened") << QUrl(QStringLiteral("https://example.org/a?b=c")) << true << true << true;
        QTest::newRow("settings link declined") << QUrl(QStringLiteral("app-settings:")) << false << true << false;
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
        Application::setUrlHandler([&](const QUrl& u) {
            seen << u;
            return handlerOpens;
        });
        std::optional<bool> result;
        Application::shared().openURL(url, [&](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, opened);
        QCOMPARE(seen, reachesHandler ? QList<QUrl>{url} : QList<QUrl>{});
        Application::shared().openURL(url); // no completion: as the settings page is opened
        QCOMPARE(seen.size(), reachesHandler ? 2 : 0);
    }
};

QTEST_MAIN(OpenUrlTest)
#include "tst_openurl.moc"
