#pragma once
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace kit {

// The engine behind a WebView, made by the "webengine" module on first load (kit/core/Plugin.h).
// Only Qt types cross this line, so the module needs nothing of kit but this header.
class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;
    // The engine's widget; the web view reparents it into itself and sizes it.
    [[nodiscard]] virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isLoading() const = 0;
    // The script's result on the main thread (invalid when it failed).
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;

    // Set by the web view: a load started with load() has ended, well or not.
    std::function<void(bool ok)> loadFinished;
};

} // namespace kit
