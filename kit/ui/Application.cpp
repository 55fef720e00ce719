#include "kit/ui/Application.h"

#include "kit/ui/Keyboard.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/QuitSignals.h"
#include "kit/core/SingleInstance.h"
#include "kit/core/StoredFile.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kit {

namespace {
Application::UrlHandler& urlHandler()
{
    static Application::UrlHandler handler;
    return handler;
}

// Set while Application::run is in the run loop.
std::atomic<bool> inRunLoop{false};
// Read by whichever thread logs (a save on the save queue warns from its own thread).
std::atomic<QtMessageHandler> previousMessageHandler{nullptr};

// Text inputs mark their editing widget with this property.
bool isTextInput(const QWidget* widget) { return widget && widget->property("kitTextInput").toBool(); }
} // namespace

Application& Application::shared()
{
    static QPointer<Application> instance;
    if (!instance)
        instance = new Application;
    return *instance;
}

Application::Application()
    : QObject(QCoreApplication::instance())
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, &Application::focusMoved);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Application::willTerminate);
}

void Application::willTerminate()
{
    // A later launch on the data root waits for this process to go, however long that takes.
    SingleInstance::quitting();
    NotificationCenter::defaultCenter().post(willTerminateNotification);
    // Saves run on the save queue; the process must not go (nor a later launch start on the
    // data root) before they are written, those the observers just asked for and any asked for
    // while it waits. A slow disk (a network home, a USB stick) only delays it.
    // A write that failed and waits for its back-off is tried again now; one that keeps failing is
    // given up on the save queue with a warning. Either way before the data root is let go.
    StoredFile::finishAll();
    QElapsedTimer waited;
    waited.start();
    Dispatch::waitForSaves(-1);
    if (waited.elapsed() > kTerminateSaveWarningMs)
        qCWarning(lcKit) << "quitting: the saves took" << waited.elapsed() << "ms to be written (a slow disk)";
}

int Application::run()
{
    QuitSignals::install();
    previousMessageHandler = qInstallMessageHandler(&Application::watchForLostDisplay);
    inRunLoop = true;
    const int status = QCoreApplication::exec();
    inRunLoop = false;
    qInstallMessageHandler(previousMessageHandler.load());
    return status;
}

void Application::watchForLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler previous = previousMessageHandler.load())
        previous(type, context, message);
    // Qt's X11 connection calls exit(1) right after this warning, from inside the run loop on the
    // main thread; every widget is still there. This is the last moment the process can keep what
    // is under way.
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")))
        return;
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !inRunLoop.exchange(false))
        return;
    qCWarning(lcKit) << "the display went away: keeping what is under way before the process ends";
    shared().willTerminate();
    // Everything asked for is on the disk. Qt's exit(1) would now destroy every static object
    // while threads still run and use them (the listener answering a later launch, the global
    // pool, Qt's own), and crash in them; quick_exit ends the process with the same status
    // without destroying anything, after its own handlers (the user defaults' last write).
    std::fflush(nullptr);
    std::quick_exit(1);
}

std::vector<Window*> Application::windows() const
{
    std::vector<Window*> result;
    for (const auto& window : list)
        if (window)
            result.push_back(window);
    return result;
}

void Application::addWindow(Window* window) { list.emplace_back(window); }

void Application::removeWindow(Window* window)
{
    std::erase_if(list, [window](const QPointer<Window>& w) { return !w || w == window; });
    if (key == window)
        key = nullptr;
}

void Application::setKeyWindow(Window* window) { key = window; }

Window* Application::keyWindow() const { return key; }

void Application::focusMoved(QWidget* old, QWidget* now)
{
    // Moving between two inputs keeps the keyboard up; the platform posts will-show again.
    if (isTextInput(now))
        Keyboard::postWillShow();
    else if (isTextInput(old))
        Keyboard::postWillHide();
}

bool Application::canOpenURL(const QUrl& url) const
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return urlHandler() || scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

void Application::openURL(const QUrl& url, const std::function<void(bool)>& completion)
{
    bool opened = false;
    if (url.isValid()) {
        if (urlHandler())
            opened = urlHandler()(url);
        else
            opened = QDesktopServices::openUrl(url);
    }
    if (!opened)
        qCDebug(lcKit) << "could not open a URL of scheme" << url.scheme();
    if (completion)
        completion(opened);
}

void Application::setUrlHandler(UrlHandler handler) { urlHandler() = std::move(handler); }

} // namespace kit

namespace kit {

bool Application::setPlatformLocalization(const QString& localization)
{
    if (platformTexts) {
        QCoreApplication::removeTranslator(platformTexts);
        delete platformTexts;
        platformTexts = nullptr;
    }
    // Qt names its Chinese catalogs by region: the mainland's for the simplified script, Taiwan's
    // for the traditional one.
    QString catalog;
    if (localization == QLatin1String("zh-Hans"))
        catalog = QStringLiteral("qtbase_zh_CN");
    else if (localization == QLatin1String("zh-Hant"))
        catalog = QStringLiteral("qtbase_zh_TW");
    else
        return false;
    // A child of the application object, so it goes with it at exit.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(catalog, folder)) {
        qCDebug(lcKit) << "no" << catalog << "in" << folder << "(qt6-translations-l10n): Qt's own texts stay English";
        return false;
    }
    platformTexts = translator.release();
    QCoreApplication::installTranslator(platformTexts);
    return true;
}

} // namespace kit
