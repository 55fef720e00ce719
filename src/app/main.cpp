#include "app/AppDelegate.h"
#include "services/QVUrl.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Paths.h"
#include "kit/core/QuitSignals.h"
#include "kit/core/SingleInstance.h"
#include "kit/core/StoredFile.h"
#include "kit/ui/Application.h"
#include "kit/ui/ApplicationMain.h"
#include "kit/ui/LaunchProbe.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

// How long the launch is given, after its first frame, to lay out and settle before a snapshot.
constexpr int kSettleMilliseconds = 400;

const char* argumentAfter(int argc, char* argv[], const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

bool hasArgument(int argc, char* argv[], const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

} // namespace

// talqo                    opens the window
// talqo --snapshot FILE    starts offscreen, saves a PNG of the settled window, exits
// talqo --first-frame      exits as soon as the window has painted (launch timing)
// talqo --present NAME     opens a screen that nothing else opens ("translator") as the root
int main(int argc, char* argv[])
{
    kit::LaunchProbe::mark("main");
    // Until the data root is this launch's, a logout or Ctrl-C ends it at once, with status 0.
    kit::QuitSignals::exitUntilInstalled();
    const char* present = argumentAfter(argc, argv, "--present");
    if (hasArgument(argc, argv, "--present") && (!present || !AppDelegate::canPresent(QString::fromLocal8Bit(present)))) {
        QTextStream(stderr) << "usage: talqo --present translator" << Qt::endl;
        return 2;
    }
    const char* snapshot = argumentAfter(argc, argv, "--snapshot");
    const bool firstFrame = hasArgument(argc, argv, "--first-frame");
    if (hasArgument(argc, argv, "--snapshot") && !snapshot) {
        QTextStream(stderr) << "usage: talqo --snapshot FILE.png" << Qt::endl;
        return 2;
    }
    if (snapshot)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    kit::prepareApplication();
    QApplication application(argc, argv);
    // Goes before the application object, after everything below.
    const kit::ApplicationScope scope;
    kit::LaunchProbe::mark("application");
    // One process per data root: two would each save their own lists over the other's. A later
    // launch, a snapshot or a timing run alike, brings the running window forward instead, or,
    // while that one quits, waits for it to go; a root that cannot be locked is not opened at all.
    const QString home = kit::Paths::homeDirectory();
    kit::SingleInstance instance(home);
    const kit::SingleInstance::Claim claim = instance.claim();
    switch (claim) {
    case kit::SingleInstance::Claim::First:
        break;
    case kit::SingleInstance::Claim::Forwarded:
        return 0;
    case kit::SingleInstance::Claim::Unanswered: {
        const qint64 holder = instance.holder();
        QTextStream(stderr) << "talqo: " << home << " is in use by another talqo"
                            << (holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString())
                            << " that does not answer and has not let it go in "
                            << kit::SingleInstance::kLockMilliseconds / 1000 << " s; quit or end that process and launch again"
                            << Qt::endl;
        return 1;
    }
    case kit::SingleInstance::Claim::Refused:
        QTextStream(stderr) << "talqo: cannot use the data root " << home << ": " << instance.refusal() << Qt::endl;
        return 1;
    }
    // From here on a logout or Ctrl-C quits as closing the window does (before, while the launch
    // may wait for the root, it ended the process at once: nothing was open yet).
    kit::QuitSignals::install();
    // A timing run quits at its first frame, so it loads no socket: a later launch waits for it to go.
    if (!firstFrame) {
        kit::LaunchProbe::afterFirstFrame([&instance](QWidget*) {
            instance.listen([] {
                // A window already closed (the application is quitting) cannot come forward.
                kit::Window* window = kit::Application::shared().keyWindow();
                if (!window || !window->isVisible())
                    return false;
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->raise();
                window->activateWindow();
                return true;
            });
        });
    }
    if (snapshot) {
        const QString path = QString::fromLocal8Bit(snapshot);
        kit::LaunchProbe::afterFirstFrame([path](QWidget* window) {
            QTimer::singleShot(kSettleMilliseconds, window, [window, path] {
                const bool saved = kit::LaunchProbe::saveSnapshot(window, path);
                if (!saved)
                    QTextStream(stderr) << "talqo: cannot save the snapshot to " << path << Qt::endl;
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
    } else if (firstFrame) {
        kit::LaunchProbe::afterFirstFrame([](QWidget*) {
            kit::LaunchProbe::mark("first-frame");
            QCoreApplication::exit(0);
        });
    }
    QVUrl::reportMissingHosts();
    int status = 0;
    {
        AppDelegate delegate;
        if (present)
            delegate.presentedScreen = QString::fromLocal8Bit(present);
        status = kit::ApplicationMain(delegate);
    }
    // What the screens saved as they went is written (or given up) while the data root is still
    // this process's: nothing is written once a later launch may hold it.
    kit::StoredFile::finishAll();
    kit::Dispatch::waitForSaves(-1);
    return status;
}
