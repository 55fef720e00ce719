// The web view's engine: Qt WebEngine, built as a module so that only a screen that shows a page
// loads Chromium.
#include "kit/core/Log.h"
#include "kit/core/Plugin.h"
#include "kit/ui/WebViewBackend.h"

#include <QByteArrayList>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Chromium's sandbox cannot start as root, and Chromium then ends the whole process. Turning the
// sandbox off is the person's choice, never ours.
bool sandboxCanStart()
{
    if (geteuid() != 0)
        return true;
    const QByteArray disable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (!disable.isEmpty() && disable != "0")
        return true;
    return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
}

class WebEngineBackend final : public kit::WebViewBackend {
public:
    WebEngineBackend()
        : view(new QWebEngineView)
    {
        QObject::connect(view, &QWebEngineView::loadStarted, view, [this] { loading = true; });
        QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool ok) {
            loading = false;
            if (loadFinished)
                loadFinished(ok);
        });
    }
    ~WebEngineBackend() override { delete view.data(); }

    QWidget* widget() override { return view; }
    void load(const QUrl& url) override
    {
        loading = true;
        view->load(url);
    }
    void stop() override { view->stop(); }
    bool isLoading() const override { return loading; }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        view->page()->runJavaScript(script, [done](const QVariant& result) {
            if (done)
                done(result);
        });
    }

private:
    QPointer<QWebEngineView> view;
    bool loading = false;
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_webengine()
{
    if (!sandboxCanStart()) {
        qCWarning(kit::lcKit) << "web pages cannot be shown: the web engine's sandbox does not run as root"
                                 " (QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox turns it off)";
        return nullptr;
    }
    return static_cast<kit::WebViewBackend*>(new WebEngineBackend);
}
