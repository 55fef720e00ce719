/*
 * Tests how startNetworkMonitoring turns reachability reports into the global networkAvailable
 * flag, using a scripted kit::Reachability installed as the shared manager. Each test resets the
 * flag and installs a fresh manager before monitoring starts. The other checks use
 * kit::SystemReachability directly: with a backend name that does not exist it reports Wi-Fi once,
 * but only after a shown window has painted, and the TALQO_NETWORK environment variable forces a
 * Wi-Fi report.
 */
#include "services/QVNetworkAvailable.h"

#include "kit/net/SystemReachability.h"
#include "kit/testing/ScriptedReachability.h"

#include <QWidget>
#include <QtTest>

using Status = kit::Reachability::Status;
// Lets the data table carry QList<int> columns of raw status values.
Q_DECLARE_METATYPE(QList<int>)

class ReachabilityTest final : public QObject {
    Q_OBJECT
private slots:
    void flagFollowsReports_data()
    {
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QList<bool>>("flags");
        // Reports are cast to Status; by the row names -1 is not determined, 0 lost, 1 cellular
        // and 2 Wi-Fi, and only the two reachable ones set the flag.
        QTest::newRow("not determined, Wi-Fi, lost") << QList<int>{-1, 2, 0} << QList<bool>{false, true, false};
        QTest::newRow("cellular") << QList<int>{1} << QList<bool>{true};
        QTest::newRow("Wi-Fi to cellular to Wi-Fi") << QList<int>{2, 1, 2} << QList<bool>{true, true, true};
    }
    void flagFollowsReports()
    {
        QFETCH(QList<int>, reports);
        QFETCH(QList<bool>, flags);
        networkAvailable = false;
        auto owned = std::make_unique<kit::testing::ScriptedReachability>();
        auto* monitor = owned.get();
        // setSharedManager takes ownership, so monitor is kept as a raw pointer to script reports
        // afterwards.
        kit::Reachability::setSharedManager(std::move(owned));
        // The first report is set before monitoring starts; it must not be lost.
        monitor->setStatus(Status(reports.first()));
        QVERIFY(!networkAvailable);
        startNetworkMonitoring();
        QVERIFY(monitor->isMonitoring());
        // The flag must already reflect the status set before startNetworkMonitoring, without any
        // new report.
        QCOMPARE(networkAvailable.load(), flags.first());
        for (qsizetype i = 1; i < reports.size(); ++i) {
            monitor->setStatus(Status(reports[i]));
            QCOMPARE(networkAvailable.load(), flags[i]);
        }
    }

    void reportsFromAnotherThread()
    {
        networkAvailable = false;
        auto owned = std::make_unique<kit::testing::ScriptedReachability>();
        auto* monitor = owned.get();
        kit::Reachability::setSharedManager(std::move(owned));
        startNetworkMonitoring();
        // The report comes from another thread and the flag is checked right after join with no
        // event loop run, so the update must not wait for the test thread.
        std::thread reporter([monitor] { monitor->setStatus(kit::Reachability::ReachableViaWiFi); });
        reporter.join();
        QVERIFY(networkAvailable);
    }

    void noBackendCountsAsReachable()
    {
        kit::SystemReachability monitor({QStringLiteral("no-such-backend")}, false);
        QList<int> reports;
        monitor.setReachabilityStatusChangeBlock([&](Status status) { reports.append(status); });
        // With no backend found and no window shown, startMonitoring reports ReachableViaWiFi
        // exactly once, before it returns.
        monitor.startMonitoring();
        QCOMPARE(reports, QList<int>{kit::Reachability::ReachableViaWiFi});
        QCOMPARE(monitor.networkReachabilityStatus(), kit::Reachability::ReachableViaWiFi);
    }

    // A launching window paints its first frame before the status backend is even loaded; the
    // status stays "not determined" until then.
    void backendWaitsForTheFirstFrame()
    {
        struct Window final : QWidget {
            int paints = 0;
            void paintEvent(QPaintEvent*) override { ++paints; }
        } window;
        window.resize(40, 40);
        window.show();
        kit::SystemReachability monitor({QStringLiteral("no-such-backend")}, false);
        QList<int> paintsAtReport;
        monitor.setReachabilityStatusChangeBlock([&](Status) { paintsAtReport.append(window.paints); });
        monitor.startMonitoring();
        // With a window shown, the report is deferred: nothing arrives during startMonitoring and
        // the status is still NotDetermined.
        QVERIFY(paintsAtReport.isEmpty());
        QCOMPARE(monitor.networkReachabilityStatus(), kit::Reachability::NotDetermined);
        QTRY_COMPARE(paintsAtReport.size(), 1);
        // The window had painted at least once by the time the single report came.
        QVERIFY(paintsAtReport.first() > 0);
        QCOMPARE(monitor.networkReachabilityStatus(), kit::Reachability::ReachableViaWiFi);
    }

    // Against the devserver on loopback the setting overrides whatever the system backend says.
    void settingMakesReachable()
    {
        // The variable is set only from before construction until startMonitoring has run, and the
        // report is Wi-Fi whatever the system backend says.
        qputenv("TALQO_NETWORK", "reachable");
        kit::SystemReachability monitor;
        QList<int> reports;
        monitor.setReachabilityStatusChangeBlock([&](Status status) { reports.append(status); });
        monitor.startMonitoring();
        qunsetenv("TALQO_NETWORK");
        QCOMPARE(reports, QList<int>{kit::Reachability::ReachableViaWiFi});
    }
};

QTEST_MAIN(ReachabilityTest)
#include "tst_reachability.moc"
