/*
 * afterFirstFrame installs a LaunchProbe, owned by the application, as an application-wide event
 * filter. The filter waits for the first Paint sent to a widget whose window is visible, then
 * removes itself and queues the callback behind that paint. After the callback has run, or been
 * skipped because the window is gone, the probe deletes itself. mark and saveSnapshot are separate
 * static helpers that need no probe.
 */
#include "kit/ui/LaunchProbe.h"

#include "kit/core/Log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace kit {

LaunchProbe::LaunchProbe(std::function<void(QWidget*)> callback)
    : QObject(QCoreApplication::instance()), done(std::move(callback))
{
}

void LaunchProbe::afterFirstFrame(std::function<void(QWidget*)> callback)
{
    auto* app = QCoreApplication::instance();
    // With no application, no filter is installed and the callback never runs.
    if (!app)
        return;
    app->installEventFilter(new LaunchProbe(std::move(callback)));
}

bool LaunchProbe::eventFilter(QObject* watched, QEvent* event)
{
    // Always returns false, so the probe never stops an event from reaching its widget.
    if (fired || event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!window || !window->isVisible())
        return false;
    fired = true;
    QCoreApplication::instance()->removeEventFilter(this);
    // After this paint has been delivered.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] {
        if (target)
            done(target);
        deleteLater();
    });
    return false;
}

void LaunchProbe::mark(const char* phase)
{
    // The environment is read once per process, so setting the variable later has no effect.
    static const bool wanted = qEnvironmentVariableIsSet("TALQO_LAUNCH_PHASES");
    if (!wanted)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "phase %s %lld\n", phase,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

bool LaunchProbe::saveSnapshot(QWidget* window, const QString& path)
{
    if (!window || path.isEmpty())
        return false;
    const QImage image = window->grab().toImage();
    if (image.isNull()) {
        qCDebug(lcKit) << "snapshot: the window has nothing to show";
        return false;
    }
    const QFileInfo info(path);
    // Creates any missing parent directories first; if that fails, it shows up as the save
    // failing.
    QDir().mkpath(info.absolutePath());
    if (!image.save(path, "PNG")) {
        qCDebug(lcKit) << "snapshot: cannot write" << path;
        return false;
    }
    return true;
}

} // namespace kit
