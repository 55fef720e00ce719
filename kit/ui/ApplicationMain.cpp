#include "kit/ui/ApplicationMain.h"

#include "kit/ui/ApplicationDelegate.h"
#include "kit/core/Log.h"
#include "kit/ui/LaunchProbe.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <dlfcn.h>
#include <thread>

namespace kit {

namespace {

// Fonts take milliseconds to get ready (fontconfig's files and caches, then Qt's list of every
// installed face), and the first screen needs them as soon as it lays out text. Both steps run on
// another thread: the first while the application object is being made, the second while the
// first screen is built (Qt's font database takes its own lock, so whichever thread comes second
// waits for the list rather than making it again). fontconfig is in the process already (Qt Gui
// links it), so it is looked up rather than linked.
class FontWarmUp final {
public:
    ~FontWarmUp() { finish(); }

    void loadConfiguration()
    {
        using Init = int (*)();
        auto* init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
        if (init && !configuration.joinable())
            configuration = std::thread(init);
    }

    // Waits for the configuration first: Qt would otherwise load one of its own, a second time.
    void listFaces()
    {
        if (configuration.joinable())
            configuration.join();
        if (!faces.joinable())
            faces = std::thread([] { (void)QFontDatabase::families(); });
    }

    void finish()
    {
        if (faces.joinable())
            faces.join();
        if (configuration.joinable())
            configuration.join();
    }

private:
    std::thread configuration;
    std::thread faces;
};

FontWarmUp& fontWarmUp()
{
    static FontWarmUp warmUp;
    return warmUp;
}

} // namespace

void prepareApplication()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    fontWarmUp().loadConfiguration();
}

int ApplicationMain(ApplicationDelegate& delegate)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        qCCritical(lcKit) << "ApplicationMain needs a QApplication";
        return 1;
    }
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });
    fontWarmUp().listFaces();
    const bool launched = delegate.didFinishLaunchingWithOptions(std::nullopt);
    fontWarmUp().finish();
    if (!launched)
        return 1;
    LaunchProbe::mark("launched");
    // Already active at launch: no change of state will tell.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        delegate.applicationDidBecomeActive();
    return QCoreApplication::exec();
}

} // namespace kit
