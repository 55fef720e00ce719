#include "support/VirtualDisplay.h"
#include "support/WaitBounds.h"
#include "support/WebEngineSetup.h"
#include "tools/devserver/DevServer.h"

#include "kit/ui/Label.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

#include <QFile>
#include <QImage>
#include <QOpenGLContext>
#include <QtTest>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <link.h>

namespace {

// On a display (xcb), where a graphics context loads the GL driver; before the QApplication.
VirtualDisplay display;
const bool prepared = [] {
    if (!display.name().isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    prepareWebEngineForTests();
    return true;
}();

// Whether the process has mapped an OpenGL driver (Mesa's dri folder, its LLVM) so far.
bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("/dri/") || text.contains("libLLVM") || text.contains("libgallium");
}

// Mesa unloads its driver when the display closes, before the leak check at exit, so what the
// driver keeps would be reported from an unknown place; kept loaded, it is named and suppressed
// (scripts/sanitizers/lsan-webengine.supp).
void keepGlDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

// A launch pays for no graphics context; the first page makes one, and draws.
class WebViewDisplayTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(prepared);
        if (display.name().isEmpty())
            QSKIP("no X display and no Xvfb to start one");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(server.start());
    }

    void launchLoadsNoGraphicsDriver()
    {
        kit::Window window;
        window.addSubview(new kit::Label(kit::Rect{0, 0, 375, 40}));
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!QOpenGLContext::globalShareContext());
        QVERIFY(!glDriverLoaded());
    }

    void pageRenders()
    {
        server.setReply(QStringLiteral("/page.html"),
                        devserver::Reply{200, "<html><body style='margin:0;background:#00ff00'>Agreement</body></html>",
                                         "text/html"});
        kit::Window window;
        auto* web = new kit::WebView(kit::Rect{0, 0, 375, 400});
        window.addSubview(web);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy finished(web, &kit::WebView::didFinishNavigation);
        web->loadRequest({QUrl(server.url(QStringLiteral("/page.html"))), 0});
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, waits::bound(20000));
        QCOMPARE(finished.front().front().toBool(), true);
        QVERIFY(QOpenGLContext::globalShareContext());
        const auto text = std::make_shared<QString>();
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            web->evaluateJavaScript(QStringLiteral("document.body.innerText"),
                                    [text](const QVariant& result) { *text = result.toString(); });
            return *text == QLatin1String("Agreement");
        }()), waits::bound(10000));
        // The page's colour on the window, as a person sees it.
        QTRY_COMPARE_WITH_TIMEOUT(window.grab().toImage().pixelColor(180, 300), QColor(0, 255, 0), waits::bound(10000));
    }

    void cleanupTestCase() { keepGlDriverLoaded(); }

private:
    devserver::DevServer server;
};

QTEST_MAIN(WebViewDisplayTest)
#include "tst_webviewdisplay.moc"
