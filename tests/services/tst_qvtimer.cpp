/*
 * Tests QVTimer::scheduledTimer, which returns a shared QVTimer that keeps a target and a member
 * function and calls it on each tick of its appleTimer. The checks cover a manual fire and
 * repeating ticks, stopping with invalidate, deleting the target while the platform timer still
 * keeps the QVTimer alive, and release once it is invalidated. Destruction is observed by
 * redirecting standard output and expecting the one line QVTimer prints when it is destroyed.
 */
#include "services/QVTimer.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {
// The timer's selector only counts calls in steps, so a test can tell how many fires and ticks
// reached the target.
class Screen final : public QObject {
public:
    void wordsShowOneByOne() { ++steps; }
    int steps = 0;
};

// Everything written to standard output while `body` runs.
template <typename Body>
QByteArray capturedStdout(Body body)
{
    QTemporaryFile file;
    // If the temporary file cannot open, body is never run and the result is empty.
    if (!file.open())
        return {};
    // Flushing before the swap keeps earlier buffered output out of the file, and flushing after
    // body pushes its output into the file before stdout is restored.
    std::fflush(stdout);
    // The saved descriptor lets dup2 put the real stdout back, and close then drops the copy.
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    file.seek(0);
    return file.readAll();
}
} // namespace

class QVTimerTest final : public QObject {
    Q_OBJECT
private slots:
    void ticksPerformTheSelectorOnTheTarget()
    {
        Screen screen;
        auto timer = QVTimer::scheduledTimer(&screen, &Screen::wordsShowOneByOne, QStringLiteral("user"), true, 0.05);
        QCOMPARE(timer->appleTarget.data(), &screen);
        QCOMPARE(timer->appleTimer->userInfo().toString(), QStringLiteral("user"));
        // fire counts at once, and the 0.05 s repeat must then bring steps to at least 3 within
        // QTRY's wait.
        timer->appleTimer->fire();
        QCOMPARE(screen.steps, 1);
        QTRY_VERIFY(screen.steps >= 3);
        timer->appleTimer->invalidate();
        const int atStop = screen.steps;
        // After invalidate, a fire must not reach the target.
        timer->appleTimer->fire();
        QCOMPARE(screen.steps, atStop);
    }

    void destroyedTargetEndsTheTimerWithoutCrashing()
    {
        auto* screen = new Screen;
        auto timer = QVTimer::scheduledTimer(screen, &Screen::wordsShowOneByOne, {}, true, 0.01);
        std::weak_ptr<QVTimer> watch = timer;
        timer.reset(); // the platform timer still holds it, as on the phone
        QVERIFY(!watch.expired());
        delete screen;
        // Deleting the target clears appleTarget instead of leaving it dangling.
        QVERIFY(watch.lock()->appleTarget.isNull());
        // The next tick finds no target, invalidates, and the last reference goes with it.
        const QByteArray printed = capturedStdout([&] { QTRY_VERIFY(watch.expired()); });
        QCOMPARE(printed, QByteArray("已销毁\n"));
    }

    void invalidatedTimerIsReleasedByItsOwner()
    {
        Screen screen;
        auto timer = QVTimer::scheduledTimer(&screen, &Screen::wordsShowOneByOne, {}, true, 0.05);
        // Invalidating first makes the test's shared_ptr the last reference, so the QVTimer is
        // destroyed inside the captured block.
        timer->appleTimer->invalidate();
        std::weak_ptr<QVTimer> watch = timer;
        const QByteArray printed = capturedStdout([&] { timer.reset(); });
        QVERIFY(watch.expired());
        QCOMPARE(printed, QByteArray("已销毁\n"));
    }
};

QTEST_GUILESS_MAIN(QVTimerTest)
#include "tst_qvtimer.moc"
