/*
 * Tests RZPopMenu: where its list frame and arrow tip land for each position, and the shown menu's
 * behaviour. That covers appearing with animation, the backdrop colour, a row tap reaching the
 * delegate while the menu stays, closing on a backdrop tap, and which setters take effect while
 * shown. MenuOwner is both data source and delegate for a two-row menu and records the chosen
 * rows.
 */
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "services/QVLayout.h"
#include "support/Snapshot.h"
#include "support/Touch.h"
#include "widgets/RZPopMenu.h"
#include "widgets/RZPopMenuCell.h"

#include <QtTest>

using kit::Point;
using kit::Rect;

namespace {

// The owner of a two-row menu, as the writing forms use it.
class MenuOwner final : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    // The menu always has exactly two rows.
    int numberOfRowsInSection(kit::TableView*, int) override { return 2; }
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override
    {
        // Cells come from RZPopMenuCell; the last row hides its separator line.
        RZPopMenuCell* cell = RZPopMenuCell::cellWithTableView(table);
        cell->labText->setText(path.row == 0 ? QStringLiteral("历史记录") : QStringLiteral("设为常用"));
        cell->labText->setTextColor(QColor(0xEC, 0xDD, 0xE2));
        cell->lineView->setViewHidden(path.row == 1);
        return cell;
    }
    // Each selection is recorded by row index.
    void didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath path) override { chosen.push_back(path.row); }
    std::vector<int> chosen;
};

} // namespace

class PopMenuTest final : public QObject {
    Q_OBJECT
private slots:
    // Animations are turned off before every test because the form-menu test turns them on.
    void init() { kit::View::setAnimationsEnabled(false); }

    // Where the list hangs and where the arrow's tip lands for every position.
    void arrowGeometry_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<Rect>("list");
        QTest::addColumn<Point>("anchor");
        QTest::addColumn<bool>("hasArrow");
        // p = (200, 300), list 120 x 120, a 15, b 10, r 5: (r + 3) + a/2 = 15.5.
        QTest::newRow("0 top left") << 0 << Rect{184.5, 310, 120, 120} << Point{0, 0} << true;
        // Centred: x = 200 − 120 / 2 = 140.
        QTest::newRow("1 top centre") << 1 << Rect{140, 310, 120, 120} << Point{0.5, 0} << true;
        // Right: x = 200 + 15.5 − 120 = 95.5.
        QTest::newRow("2 top right") << 2 << Rect{95.5, 310, 120, 120} << Point{1, 0} << true;
        // Bottom rows hang above the point: y = 300 − 10 − 120 = 170.
        QTest::newRow("3 bottom left") << 3 << Rect{184.5, 170, 120, 120} << Point{0, 1} << true;
        QTest::newRow("4 bottom centre") << 4 << Rect{140, 170, 120, 120} << Point{0.5, 1} << true;
        QTest::newRow("5 bottom right") << 5 << Rect{95.5, 170, 120, 120} << Point{1, 1} << true;
        // An unknown position leaves the list at the origin with anchor (1, 0) and draws no arrow.
        QTest::newRow("out of range") << 7 << Rect{0, 0, 120, 120} << Point{1, 0} << false;
    }
    void arrowGeometry()
    {
        QFETCH(int, position);
        QFETCH(Rect, list);
        QFETCH(Point, anchor);
        QFETCH(bool, hasArrow);
        kit::Window window;
        window.makeKeyAndVisible();
        RZPopMenu menu({200, 300}, {120, 120}, position);
        QCOMPARE(menu.menuView()->frame(), list);
        QCOMPARE(menu.anchorPoint(), anchor);
        // Showing without animation makes the menu shown at once, attached to the key window and
        // covering the whole 375 × 812 screen.
        menu.showMenu(false);
        QVERIFY(menu.isShow());
        QCOMPARE(menu.superview(), &window);
        QCOMPARE(menu.frame(), (Rect{0, 0, 375, 812}));
        // When an arrow exists, its middle point is the tip, exactly at the given point.
        QCOMPARE(!menu.arrowPoints().empty(), hasArrow);
        if (hasArrow)
            QCOMPARE(menu.arrowPoints()[1], (Point{200, 300}));
    }

    // The forms' menu: under the right bar button, right edge 15.5 points right of the point.
    void formMenuShowsAndClosesOnBackdropTap()
    {
        kit::View::setAnimationsEnabled(true);
        kit::Window window;
        window.setBackgroundColor(Qt::black);
        window.makeKeyAndVisible();
        MenuOwner owner;
        // The point is 40 points in from the screen's right edge, 44 points below the status bar.
        const Point p{kScreenWidth() - 40, statusBarHeight() + 44};
        RZPopMenu menu(p, {120, 120}, 2);
        menu.setDataSource(&owner);
        menu.setDelegate(&owner);
        menu.setAlpha(0.3);
        menu.setMenuViewBgColor(QColor(0x2A, 0x1C, 0x22));
        // Set here and expected to be cleared by the backdrop tap below.
        menu.isShowwo = true;
        // For position 2 the right edge is 15.5 points right of the point and the top is 10 points
        // below it, as worked above.
        QCOMPARE(menu.menuView()->frame().maxX(), p.x + 15.5);
        QCOMPARE(menu.menuView()->frame().y, p.y + 10);
        menu.showMenu(true);
        // With animation the menu does not count as shown until the animation ends.
        QVERIFY(!menu.isShow());
        QTRY_VERIFY(menu.isShow());
        // The alpha of 0.3 becomes the backdrop's black with alpha int(0.3 × 255) = 76.
        QCOMPARE(menu.backgroundColor(), QColor(0, 0, 0, int(0.3 * 255)));
        QCOMPARE(menu.menuView()->visibleCells().size(), size_t(2));
        saveSnapshot(&window, QStringLiteral("popmenu-shown"));

        // Guarded while shown.
        menu.setArrowWidth(40);
        QCOMPARE(menu.arrowWidth(), 15.0);

        // A row is the owner's business: the menu stays.
        touch::tap(&window, QPoint(int(p.x) - 40, int(p.y) + 30));
        QCOMPARE(owner.chosen, std::vector<int>{0});
        QVERIFY(menu.isShow());

        // A tap outside the list closes the menu at once, and it leaves the window once its
        // animation ends.
        touch::tap(&window, QPoint(60, 600));
        QVERIFY(!menu.isShow());
        QVERIFY(!menu.isShowwo);
        QTRY_VERIFY(!menu.superview());

        // Closed again: settable, and a colour set outside the menu's own animation is clear.
        menu.setBackgroundColor(Qt::red);
        // After closing, a colour set from outside ends up fully transparent.
        QCOMPARE(menu.backgroundColor().alpha(), 0);
        menu.setArrowWidth(20);
        QCOMPARE(menu.arrowWidth(), 20.0);
        // With arrow width 20 the right edge is (5 + 3) + 20 / 2 = 18 points right of the point.
        QCOMPARE(menu.menuView()->frame().maxX(), p.x + 8 + 10);
    }
};

QTEST_MAIN(PopMenuTest)
#include "tst_popmenu.moc"
