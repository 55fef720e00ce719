/*
 * Exercises the example picker shown inside a navigation controller over a presenting root. Each
 * test sets the configured language in user defaults, builds a PickerFixture, waits until the
 * picker has appeared, and then checks one of these: the eight examples and the layout, the row
 * heights, what tapping a row hands over, or dismissal through the close button. init gives every
 * test a fresh temporary home, reset defaults and no animations, and cleanup resets the defaults
 * again before the home goes. Dismissal is seen through the fixture's QPointer fields turning
 * null.
 */
#include "app/QVNavigationController.h"
#include "chat/QVMoreDemoTableViewCell.h"
#include "chat/QVMoreDemoViewController.h"
#include "support/AnimationsOn.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/TableTouch.h"
#include "support/Touch.h"
#include "support/Windows.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TableView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <QtTest>
#include <memory>

namespace {

// A presenting root in a window, the picker presented inside a navigation controller over it.
struct PickerFixture {
    // The window gets the root and is made key and visible before anything is presented, so the
    // presentation happens over a shown window. The presentation is not animated, but each test
    // still waits for isAppeared before it checks anything.
    PickerFixture()
    {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        picker = new QVMoreDemoViewController;
        navigation = new QVNavigationController(picker);
        root->presentViewController(navigation, false);
    }

    kit::Window window;
    kit::ViewController* root = new kit::ViewController;
    // QPointer turns null once the object is destroyed, which is how the tests see a dismissal
    // finish.
    QPointer<QVMoreDemoViewController> picker;
    QPointer<QVNavigationController> navigation;
};

} // namespace

class TestMoreDemo : public QObject {
    Q_OBJECT
    std::unique_ptr<TempHome> home;

private slots:
    void init()
    {
        // Each test gets a fresh temporary home, and the defaults are reset so no
        // configurationLanguage from an earlier test leaks in.
        home = std::make_unique<TempHome>();
        kit::UserDefaults::resetStandardForTesting();
        kit::View::setAnimationsEnabled(false);
    }
    void cleanup()
    {
        // The shared defaults are cleared before the home is removed, so nothing set by this test
        // outlives it.
        kit::UserDefaults::resetStandardForTesting();
        home.reset();
    }

    void eightExamplesInKeyOrder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::newRow("en") << "en" << "Write a short social post about my weekend at the beach";
        // No table for the language: every example is the empty text, still eight rows.
        QTest::newRow("unknown folder") << "xx" << "";
    }
    void eightExamplesInKeyOrder()
    {
        QFETCH(QString, language);
        QFETCH(QString, first);
        // The language must be set before the fixture builds the picker, since the picker reads
        // the example table from it.
        kit::UserDefaults::standardUserDefaults().setObject(language, QStringLiteral("configurationLanguage"));
        PickerFixture f;
        QTRY_VERIFY(f.picker->isAppeared());
        QCOMPARE(f.picker->demos.size(), 8);
        QCOMPARE(f.picker->demos.first(), first);
        QCOMPARE(f.picker->chatTabV->numberOfRowsInSection(0), 8);
        // Presented in a navigation controller: the list starts below the opaque bar.
        QCOMPARE(f.picker->view()->frame(), (kit::Rect{0, 88, 375, 812 - 88}));
        QCOMPARE(f.picker->chatTabV->frame(), (kit::Rect{0, 0, 375, 812 - 88}));
        QVERIFY(f.picker->navigationItem()->leftBarButtonItem());
        saveSnapshot(&f.window, QStringLiteral("more-demo-") + language);
    }

    void longExampleGrowsItsRow()
    {
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        PickerFixture f;
        QTRY_VERIFY(f.picker->isAppeared());
        // Six repeats of a 41-character phrase give a 246-character first example, and reloadData
        // makes the table measure its rows again.
        f.picker->demos[0] = QString("A long example question that keeps going ").repeated(6);
        f.picker->chatTabV->reloadData();
        const double longRow = f.picker->chatTabV->rectForRowAtIndexPath({0, 0}).height;
        const double shortRow = f.picker->chatTabV->rectForRowAtIndexPath({0, 1}).height;
        // The long row must be over 40 points taller than the untouched second row, showing that
        // row height follows the text.
        QVERIFY2(longRow > shortRow + 40, qPrintable(QString("%1 vs %2").arg(longRow).arg(shortRow)));
        auto* cell = qobject_cast<QVMoreDemoTableViewCell*>(f.picker->chatTabV->cellForRowAtIndexPath({0, 0}));
        QVERIFY(cell);
        QCOMPARE(cell->demoStr, f.picker->demos[0]);
        // The cell's example view ends within the grown row, so the text is not cut off below it.
        QVERIFY(cell->demoV->frame().maxY() <= longRow);
    }

    void choosingAnExample_data()
    {
        QTest::addColumn<bool>("withBlock");
        QTest::newRow("hands the text over and closes") << true;
        QTest::newRow("without a block only closes") << false;
    }
    void choosingAnExample()
    {
        QFETCH(bool, withBlock);
        kit::UserDefaults::standardUserDefaults().setObject(QStringLiteral("en"), QStringLiteral("configurationLanguage"));
        PickerFixture f;
        QTRY_VERIFY(f.picker->isAppeared());
        QStringList chosen;
        if (withBlock)
            f.picker->moreDemoBlock = [&chosen](const QString& text) { chosen << text; };
        // Row 2 is the third example in key order, and its English text is what the block should
        // receive.
        tapTableRow(f.picker->chatTabV, 2);
        // Closing destroys the navigation controller, which nulls the QPointer.
        QTRY_VERIFY(!f.navigation);
        QCOMPARE(chosen, withBlock ? QStringList{"Explain artificial intelligence in simple words"} : QStringList());
        // Dismissal leaves no extra window behind.
        QCOMPARE(strayWindows(), QStringList());
    }

    // The close button in the bar, tapped where a person sees it, with the dismissal animated.
    void closeButtonDismisses()
    {
        // Animations are turned back on only while this object lives, overriding what init set, so
        // the dismissal runs animated.
        const AnimationsOn animations;
        PickerFixture f;
        QTRY_VERIFY(f.picker->isAppeared());
        // The button is taken from the navigation bar itself, so the tap lands where it is drawn
        // rather than going through the bar item.
        kit::Button* close = f.navigation->navigationBar()->leftButton();
        QVERIFY(close && close->isVisible());
        touch::tap(close, close->rect().center());
        QTRY_VERIFY(!f.navigation);
        QCOMPARE(strayWindows(), QStringList());
    }
};

QTEST_MAIN(TestMoreDemo)
#include "tst_moredemo.moc"
