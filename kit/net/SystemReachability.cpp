#include "kit/net/SystemReachability.h"

#include "kit/core/Log.h"
#include "kit/net/NetworkBackend.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace kit {

namespace {

// A shown window that may not have painted yet: the application is launching.
bool windowOnItsWay()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
}

// Runs `work` once a window has painted (or after a while at the latest), in a later turn of the
// main loop than that paint's, so that it never holds up a first frame.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QObject* parent, std::function<void()> work)
        : QObject(parent), work(std::move(work))
    {
        constexpr int kLongestWaitMs = 1000;
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { painted(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted();
        return false;
    }

private:
    void painted()
    {
        if (std::exchange(waiting, false)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The timer runs after the paint's turn; the queued call one turn after that.
            QTimer::singleShot(0, this, [this] { QMetaObject::invokeMethod(this, work, Qt::QueuedConnection); });
        }
    }

    std::function<void()> work;
    bool waiting = true;
};

} // namespace

SystemReachability::SystemReachability(QStringList fallbackBackends, bool tryDefaultBackend)
    : fallbackBackends(std::move(fallbackBackends))
    , tryDefaultBackend(tryDefaultBackend)
{
}

SystemReachability::~SystemReachability() = default;

void SystemReachability::startMonitoring()
{
    if (context)
        return;
    context = std::make_unique<QObject>();
    // Services on loopback (the devserver) are reachable whatever the machine's own network says.
    if (qEnvironmentVariable("TALQO_NETWORK") == QLatin1String("reachable")) {
        qCDebug(lcKit) << "TALQO_NETWORK=reachable: the network is taken as reachable";
        report(ReachableViaWiFi);
        return;
    }
    // The status backend is a plugin that asks the system bus before it answers: with a window
    // on its way to the screen, that waits until the window has painted. Until the first report
    // the status is "not determined".
    if (windowOnItsWay())
        new AfterFirstPaint(context.get(), [this] { startBackend(); });
    else
        startBackend();
}

void SystemReachability::startBackend()
{
    const std::shared_ptr<NetworkBackend> backend = NetworkBackend::shared();
    if (!backend->loadInformation(tryDefaultBackend, fallbackBackends)) {
        qCDebug(lcKit) << "no network-status backend available; the network is taken as reachable";
        report(ReachableViaWiFi);
        return;
    }
    backend->watchInformation(context.get(), [this] { reportCurrent(); });
    reportCurrent();
}

void SystemReachability::stopMonitoring() { context.reset(); }

void SystemReachability::reportCurrent()
{
    report(NetworkBackend::shared()->informationStatus());
}

} // namespace kit
