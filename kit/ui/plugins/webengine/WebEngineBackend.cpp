// The web view's engine: Qt WebEngine, built as a module so that only a screen that shows a page
// loads Chromium.
#include "kit/core/Plugin.h"
#include "kit/ui/WebViewBackend.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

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

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_webengine() { return static_cast<kit::WebViewBackend*>(new WebEngineBackend); }
