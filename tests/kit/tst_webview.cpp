#include "kit/ui/ApplicationMain.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"
#include "support/WaitBounds.h"

#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace {
// Before the QApplication exists, as the application does it.
const bool prepared = (kit::prepareApplication(), true);
} // namespace

// Chromium's sandbox cannot start as root, and Chromium then ends the whole process at its first
// page. Without a setting that turns the sandbox off, the web view loads no engine and fails the
// page instead, so the screen under it stays as it is.
class WebViewTest final : public QObject {
    Q_OBJECT
private slots:
    void rootWithTheSandboxOnLoadsNoEngine_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::newRow("no flags") << QByteArray();
        QTest::newRow("other flags") << QByteArray("--disable-gpu --no-sandboxing");
    }
    void rootWithTheSandboxOnLoadsNoEngine()
    {
        QFETCH(QByteArray, flags);
        QVERIFY(prepared);
        if (geteuid() != 0)
            QSKIP("the sandbox refuses only a process run as root");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        kit::Window window;
        auto* web = new kit::WebView(kit::Rect{0, 0, 375, 400});
        window.addSubview(web);
        window.makeKeyAndVisible();
        QSignalSpy finished(web, &kit::WebView::didFinishNavigation);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sandbox"));
        web->loadRequest({QUrl(QStringLiteral("about:blank")), 0});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waits::kProcessMs);
        QCOMPARE(finished.front().front().toBool(), false);
        QVERIFY(!web->hasEngine());
    }
};

QTEST_MAIN(WebViewTest)
#include "tst_webview.moc"
