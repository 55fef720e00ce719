#pragma once
#include "kit/ui/View.h"

#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace kit {

class WebViewBackend;

// A load request: the address and how long the load may take before it is given up.
struct URLRequest final {
    QUrl url;
    double timeoutInterval = 60;
};

// A web page in a view, on a real browser engine (Qt WebEngine). The engine lives in a module
// that is loaded when the first page is requested, so a launch that shows no page does not pay
// for it. Until then, and when the module is missing, the view shows its background colour.
//   auto* web = new WebView(frame); web->setBackgroundColor(Qt::white);
//   web->loadRequest({url, 60});
// didFinishNavigation(ok) tells when a load ended (ok false: failed, stopped or timed out).
class WebView : public View {
    Q_OBJECT
public:
    explicit WebView(const Rect& frame = {}, View* parent = nullptr);
    ~WebView() override;

    void loadRequest(const URLRequest& request);
    void stopLoading();
    [[nodiscard]] bool isLoading() const;
    // The address of the last request; empty before the first.
    [[nodiscard]] QUrl url() const { return requested; }
    // Runs a script in the page; `done` gets its result (invalid without a page).
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done);
    // Opaque views paint their background; a clear one lets the page's own colour show.
    void setOpaque(bool opaque) { opaqueFlag = opaque; }
    [[nodiscard]] bool isOpaque() const { return opaqueFlag; }
    // Whether the engine module has been loaded for this view (tests of the lazy load).
    [[nodiscard]] bool hasEngine() const { return engine != nullptr; }

signals:
    void didFinishNavigation(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool ensureEngine();
    void finished(bool ok);

    std::shared_ptr<WebViewBackend> engine;
    QTimer* timeout = nullptr;
    QUrl requested;
    bool opaqueFlag = true;
};

} // namespace kit
