#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <vector>

class QTranslator;

namespace kit {

class Window;

// The running application beside QApplication (which main or the test creates):
//   Application::shared().windows() — every Window, in creation order
//   Application::shared().keyWindow() — the window made key last, if it still exists
//   Application::shared().openURL(url, [](bool opened) {}) — through QDesktopServices, or through
//     the handler a test installs with setUrlHandler
// It also posts the keyboard notifications when a text input takes or leaves focus, and
// willTerminateNotification when the application quits.
class Application final : public QObject {
    Q_OBJECT
public:
    // Posted on the main thread once the run loop has been asked to end (the last window closed,
    // a quit by any path): observers end what is under way and save it. The saves asked for by
    // the time the observers return are on the disk before the run loop returns, however long the
    // disk takes: a quit that ended sooner would cut off a write, and the file would keep what it
    // held before (without the question just sent, say).
    static inline const QString willTerminateNotification = QStringLiteral("ApplicationWillTerminateNotification");
    // A quit whose saves took longer than this says so in the log.
    static constexpr int kTerminateSaveWarningMs = 5000;

    [[nodiscard]] static Application& shared();

    // Runs the run loop until the application quits and returns its status. SIGTERM, SIGINT and
    // SIGHUP quit it (QuitSignals). When the display goes away, Qt's X11 connection warns and then
    // would end the process with exit(1) from inside the loop: at that warning willTerminateNotification
    // is posted and the saves waited for, as a quit does, and the process ends with status 1
    // through std::quick_exit (no static object is destroyed under the threads still running).
    int run();

    [[nodiscard]] std::vector<Window*> windows() const;
    [[nodiscard]] Window* keyWindow() const;

    using UrlHandler = std::function<bool(const QUrl&)>;
    // Whether openURL could hand the link on: a well-formed link whose scheme the desktop (or the
    // installed handler) takes; web links need a host.
    [[nodiscard]] bool canOpenURL(const QUrl& url) const;
    void openURL(const QUrl& url, const std::function<void(bool)>& completion = {});
    // Replaces the desktop's URL opener (tests); an empty handler restores it.
    static void setUrlHandler(UrlHandler handler);

    // Qt's own texts (edit menus, standard dialog buttons, file dialogs) in the application's
    // localization: "zh-Hans" and "zh-Hant" load Qt's Simplified and Traditional Chinese catalogs,
    // anything else leaves them in English. Replaces the catalog an earlier call loaded; returns
    // whether one is loaded now.
    bool setPlatformLocalization(const QString& localization);

private:
    friend class Window;
    Application();
    void addWindow(Window* window);
    void removeWindow(Window* window);
    void setKeyWindow(Window* window);
    void focusMoved(QWidget* old, QWidget* now);
    void willTerminate();
    static void watchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message);

    std::vector<QPointer<Window>> list;
    QPointer<Window> key;
    QTranslator* platformTexts = nullptr;
};

} // namespace kit
