#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <vector>

namespace kit {

class Window;

// The running application beside QApplication (which main or the test creates):
//   Application::shared().windows() — every Window, in creation order
//   Application::shared().keyWindow() — the window made key last, if it still exists
//   Application::shared().openURL(url, [](bool opened) {}) — through QDesktopServices, or through
//     the handler a test installs with setUrlHandler
// It also posts the keyboard notifications when a text input takes or leaves focus.
class Application final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static Application& shared();

    [[nodiscard]] std::vector<Window*> windows() const;
    [[nodiscard]] Window* keyWindow() const;

    using UrlHandler = std::function<bool(const QUrl&)>;
    // Whether openURL could hand the link on: a well-formed link whose scheme the desktop (or the
    // installed handler) takes; web links need a host.
    [[nodiscard]] bool canOpenURL(const QUrl& url) const;
    void openURL(const QUrl& url, const std::function<void(bool)>& completion = {});
    // Replaces the desktop's URL opener (tests); an empty handler restores it.
    static void setUrlHandler(UrlHandler handler);

private:
    friend class Window;
    Application();
    void addWindow(Window* window);
    void removeWindow(Window* window);
    void setKeyWindow(Window* window);
    void focusMoved(QWidget* old, QWidget* now);

    std::vector<QPointer<Window>> list;
    QPointer<Window> key;
};

} // namespace kit
