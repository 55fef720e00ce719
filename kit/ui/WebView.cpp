/*
 * Puts a web engine behind a View, loading the engine as a plugin the first time a request needs
 * it. loadRequest creates the engine, starts the load and arms a single-shot timer that stops a
 * slow load. Engine completion, or a failure before loading starts, is reported through
 * didFinishNavigation. The engine's page widget is reparented under this view and kept at its full
 * rect on every resize.
 */
#include "kit/ui/WebView.h"

#include "kit/core/Log.h"
#include "kit/core/Plugin.h"
#include "kit/ui/SharedGraphicsContext.h"
#include "kit/ui/WebViewBackend.h"

#include <QPointer>
#include <QWidget>

namespace kit {

WebView::WebView(const Rect& frame, View* parent)
    : View(frame, parent)
    , timeout(new QTimer(this))
{
    timeout->setSingleShot(true);
    // A coarse timer may fire up to a twentieth early: a page would be stopped before its time.
    timeout->setTimerType(Qt::PreciseTimer);
    connect(timeout, &QTimer::timeout, this, [this] {
        qCInfo(lcKit) << "a web page took too long; its load was stopped";
        stopLoading();
    });
}

WebView::~WebView()
{
    // Drops the callback so the engine keeps no closure over this view once it is gone.
    if (engine)
        engine->loadFinished = nullptr;
}

bool WebView::ensureEngine()
{
    if (engine)
        return true;
    // Before the engine loads: it looks for the context as its library starts.
    SharedGraphicsContext::ensure();
    // A missing plugin leaves engine null and returns false, so each later loadRequest tries to
    // load it again.
    engine = loadPlugin<WebViewBackend>(QStringLiteral("webengine"));
    if (!engine)
        return false;
    QPointer<WebView> self(this);
    // The QPointer lets a late callback do nothing if this view is already gone.
    engine->loadFinished = [self](bool ok) {
        if (self)
            self->finished(ok);
    };
    QWidget* page = engine->widget();
    // Reparented under this view so the page shows inside it, sized to the whole view.
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    return true;
}

void WebView::loadRequest(const URLRequest& request)
{
    requested = request.url;
    // An invalid URL or a missing engine reports failure at once through
    // didFinishNavigation(false); the URL is still recorded as requested.
    if (!request.url.isValid() || !ensureEngine()) {
        emit didFinishNavigation(false);
        return;
    }
    engine->load(request.url);
    // Seconds are turned into milliseconds, so 2.5 becomes 2500. Zero or less sets no timeout, and
    // a new load restarts a running timer.
    if (request.timeoutInterval > 0)
        timeout->start(int(request.timeoutInterval * 1000));
}

void WebView::stopLoading()
{
    timeout->stop();
    if (engine && engine->isLoading())
        engine->stop();
}

bool WebView::isLoading() const { return engine && engine->isLoading(); }

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done)
{
    // Without an engine the callback still runs, with an empty QVariant.
    if (!engine) {
        if (done)
            done(QVariant());
        return;
    }
    engine->runJavaScript(script, std::move(done));
}

void WebView::finished(bool ok)
{
    // A finished load disarms the timeout so it cannot stop a later page.
    timeout->stop();
    emit didFinishNavigation(ok);
}

void WebView::resizeEvent(QResizeEvent* event)
{
    View::resizeEvent(event);
    // Keeps the page filling the view after each resize.
    if (engine && engine->widget())
        engine->widget()->setGeometry(rect());
}

} // namespace kit
