/*
 * Ties the process life cycle to the delegate. prepareApplication readies the shared graphics
 * context and starts the font warm-up before the QApplication exists. ApplicationMain forwards
 * each activation to the delegate, gives Qt's default font kit's families, launches the delegate
 * and runs Application's loop. ApplicationScope's destructor stops the global queue and then
 * finishes the warm-up.
 */
#include "kit/ui/ApplicationMain.h"

#include "kit/ui/Application.h"
#include "kit/ui/ApplicationDelegate.h"
#include "kit/text/Font.h"
#include "kit/text/FontWarmUp.h"
#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/ui/LaunchProbe.h"
#include "kit/ui/SharedGraphicsContext.h"

#include <QGuiApplication>

namespace kit {

void prepareApplication()
{
    SharedGraphicsContext::prepare();
    FontWarmUp::start();
}

ApplicationScope::~ApplicationScope()
{
    Dispatch::stopGlobal();
    FontWarmUp::finish();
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
    FontWarmUp::applicationReady();
    // Qt's own text (a text document's default font) in kit's families: no other face to open.
    QFont font = QGuiApplication::font();
    font.setFamilies(Font::families());
    QGuiApplication::setFont(font);
    // A launch the delegate refuses returns status 1 without entering the run loop.
    if (!delegate.didFinishLaunchingWithOptions(std::nullopt))
        return 1;
    LaunchProbe::mark("launched");
    // Already active at launch: no change of state will tell.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        delegate.applicationDidBecomeActive();
    return Application::shared().run();
}

} // namespace kit
