#include "kit/net/SystemReachability.h"

#include "kit/core/Log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QNetworkInformation>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace kit {

namespace {

Reachability::Status statusOf(const QNetworkInformation& info)
{
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return Reachability::NotDetermined;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return Reachability::NotReachable;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return info.transportMedium() == QNetworkInformation::TransportMedium::Cellular ? Reachability::ReachableViaWWAN
                                                                                    : Reachability::ReachableViaWiFi;
}

bool loadBackend(const QStringList& fallbacks, bool tryDefault)
{
    if (QNetworkInformation::instance())
        return true;
    if (tryDefault && QNetworkInformation::loadDefaultBackend())
        return true;
    for (const QString& name : fallbacks) {
        if (QNetworkInformation::loadBackendByName(name))
            return true;
    }
    return false;
}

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
    if (!loadBackend(fallbackBackends, tryDefaultBackend)) {
        qCDebug(lcKit) << "no network-status backend available; the network is taken as reachable";
        report(ReachableViaWiFi);
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, context.get(), [this] { reportCurrent(); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, context.get(), [this] { reportCurrent(); });
    reportCurrent();
}

void SystemReachability::stopMonitoring() { context.reset(); }

void SystemReachability::reportCurrent()
{
    if (const QNetworkInformation* info = QNetworkInformation::instance())
        report(statusOf(*info));
}

} // namespace kit
