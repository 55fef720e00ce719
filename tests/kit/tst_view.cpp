#include "kit/ui/Button.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "support/Windows.h"

#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

using kit::Rect;
using kit::View;

class ViewTest final : public QObject {
    Q_OBJECT
private slots:
    void frameIsSourceOfTruth()
    {
        View root(Rect{0, 0, 375, 812});
        auto* child = new View(Rect{10.4, 20.6, 100.5, 44}, &root);
        QCOMPARE(child->frame(), (Rect{10.4, 20.6, 100.5, 44}));
        QCOMPARE(child->geometry(), QRect(10, 21, 101, 44));
        child->setCenter({187.5, 22});
        QCOMPARE(child->frame().midX(), 187.5);
        QCOMPARE(child->bounds(), (Rect{0, 0, 100.5, 44}));
    }

    void stackingOrderAndTags()
    {
        View root(Rect{0, 0, 100, 100});
        auto* a = new View(&root);
        auto* b = new View(&root);
        auto* c = new View;
        root.insertSubview(c, 0);
        QCOMPARE(root.subviews(), (std::vector<View*>{c, a, b}));
        root.bringSubviewToFront(c);
        QCOMPARE(root.subviews(), (std::vector<View*>{a, b, c}));
        b->setTag(7);
        auto* deep = new View(b);
        deep->setTag(9);
        QCOMPARE(root.viewWithTag(9), deep);
        QCOMPARE(root.viewWithTag(3), nullptr);
        b->removeFromSuperview();
        QCOMPARE(root.subviews(), (std::vector<View*>{a, c}));
        QVERIFY(b->superview() == nullptr);
        root.addSubview(b);
        QCOMPARE(root.subviews().back(), b);
        delete a;
        QCOMPARE(root.subviews(), (std::vector<View*>{c, b}));
    }

    // A view that takes no touches hides itself and everything in it from hit testing.
    void userInteraction()
    {
        View root(Rect{0, 0, 100, 100});
        auto* panel = new View(Rect{0, 0, 100, 100}, &root);
        auto* button = new View(Rect{10, 10, 20, 20}, panel);
        root.show();
        QCOMPARE(root.childAt(15, 15), button);
        panel->setUserInteractionEnabled(false);
        QCOMPARE(root.childAt(15, 15), nullptr);
    }

    void hiddenSurvivesReparenting()
    {
        View root(Rect{0, 0, 100, 100});
        root.show();
        View* child = new View(Rect{0, 0, 10, 10});
        child->setViewHidden(true);
        root.addSubview(child);
        QVERIFY(!child->isVisible());
        child->setViewHidden(false);
        QVERIFY(child->isVisible());
    }

    // A view that never found its superview is not a window of its own: unhiding it is logged and
    // it stays off screen until it is placed; the application's window is one by design.
    void noWindowFromAParentlessView()
    {
        auto* button = new kit::Button(Rect{0, 0, 68, 28});
        button->setViewHidden(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("without a superview.*kit::Button"));
        button->setViewHidden(false);
        QVERIFY(!button->isVisible());
        QVERIFY(!button->isViewHidden()); // the state is kept for when it is placed
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
        kit::Window window;
        window.makeKeyAndVisible();
        QVERIFY(window.isVisible());
        window.addSubview(button);
        QVERIFY(button->isVisible());
        QVERIFY(!button->isWindow());
        QVERIFY2(strayWindows().isEmpty(), qPrintable(strayWindows().join('\n')));
    }

    void animateReachesEndAndCompletes()
    {
        View root(Rect{0, 0, 100, 100});
        auto* child = new View(Rect{0, 0, 10, 10}, &root);
        bool finished = false;
        View::animate(0.05, [&] { child->setFrame({50, 50, 20, 20}); child->setAlpha(0.5); },
                      [&](bool done) { finished = done; });
        QCOMPARE(child->frame(), (Rect{50, 50, 20, 20})); // the model value changes at once
        QTRY_VERIFY(finished);
        QCOMPARE(child->geometry(), QRect(50, 50, 20, 20));
        QCOMPARE(child->alpha(), 0.5);
    }

    // An animation moves only what its block changed, and only while it stays as the block left
    // it: a frame laid out anew while the view fades or zooms is the frame it shows.
    void animationKeepsAFrameSetWhileItRuns_data()
    {
        QTest::addColumn<bool>("frameAnimated");
        QTest::newRow("fading") << false;
        QTest::newRow("moving, then laid out again") << true;
    }
    void animationKeepsAFrameSetWhileItRuns()
    {
        QFETCH(bool, frameAnimated);
        View root(Rect{0, 0, 300, 300});
        root.show();
        auto* child = new View(Rect{0, 0, 77, 77}, &root);
        bool finished = false;
        View::animate(0.2, [&] {
            child->setAlpha(0.2);
            child->setTransform(1.5, 1.5);
            if (frameAnimated)
                child->setFrame({10, 10, 50, 50});
        }, [&](bool) { finished = true; });
        child->setFrame({20, 20, 200, 100}); // its content came in
        const QRect laidOut(20, 20, 200, 100);
        QTRY_VERIFY(child->graphicsEffect()); // under way: fading
        QVERIFY(!finished);
        const QPoint off = child->geometry().center() - laidOut.center();
        QVERIFY2(off.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
        QVERIFY(child->geometry().width() >= 200);
        QTRY_VERIFY(finished);
        QCOMPARE(child->geometry(), QRect(-30, -5, 300, 150)); // 1.5 times the frame, same centre
        QCOMPARE(child->frame(), (Rect{20, 20, 200, 100}));
    }

    // The radius rounds the masked corners only; the others stay square.
    void maskedCornersRoundOnlyThose()
    {
        View view(Rect{0, 0, 40, 40});
        view.setBackgroundColor(Qt::red);
        view.setCornerRadius(10);
        view.setMaskedCorners(View::Corner::BottomLeft | View::Corner::BottomRight);
        QCOMPARE(view.maskedCorners(), View::Corner::BottomLeft | View::Corner::BottomRight);
        QImage picture(40, 40, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        view.render(&picture, {}, {}, QWidget::DrawChildren); // no window ground
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(picture.pixel(39, 0)), 255);
        QCOMPARE(qAlpha(picture.pixel(0, 39)), 0);
        QCOMPARE(qAlpha(picture.pixel(39, 39)), 0);

        // Clipping, the rounded corners cut a subview that reaches into them too: on the screen,
        // the ground shows outside the arc.
        View ground(Rect{0, 0, 60, 60});
        ground.setBackgroundColor(Qt::green);
        view.setFrame({10, 10, 40, 40});
        ground.addSubview(&view);
        auto* content = new View(Rect{0, 0, 40, 40}, &view);
        content->setBackgroundColor(Qt::blue);
        view.setClipsToBounds(true);
        ground.show();
        const auto shown = [&](int x, int y) { return ground.grab().toImage().pixelColor(10 + x, 10 + y); };
        QCOMPARE(shown(0, 0), QColor(Qt::blue));
        QCOMPARE(shown(0, 39), QColor(Qt::green));
        QCOMPARE(shown(39, 39), QColor(Qt::green));
        QCOMPARE(shown(20, 39), QColor(Qt::blue));

        view.setMaskedCorners(View::kAllCorners);
        QCOMPARE(shown(0, 0), QColor(Qt::green));
        content->setFrame({10, 10, 20, 20}); // clear of the corners: no cut needed
        QCOMPARE(shown(0, 0), QColor(Qt::green)); // the view's own background is rounded
        QCOMPARE(shown(20, 20), QColor(Qt::blue));
        view.setParent(nullptr);
    }

    // The cut is anti-aliased: along the arc, pixels blend the subview with the ground as much
    // as the arc covers them, where a widget mask would make each pixel all one or the other.
    void roundedCutIsSmooth()
    {
        View ground(Rect{0, 0, 40, 40});
        ground.setBackgroundColor(Qt::black);
        auto* view = new View(Rect{10, 10, 20, 20}, &ground);
        view->setCornerRadius(4);
        view->setMaskedCorners(View::Corner::BottomLeft | View::Corner::BottomRight);
        view->setClipsToBounds(true);
        auto* content = new View(Rect{0, 0, 20, 20}, view);
        content->setBackgroundColor(Qt::white);
        ground.show();
        const QImage picture = ground.grab().toImage();

        // The arc as a painter draws it, smooth, for comparison.
        QImage arc(20, 20, QImage::Format_ARGB32_Premultiplied);
        arc.fill(Qt::transparent);
        QPainter painter(&arc);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, -10, 20, 30), 4, 4); // only the bottom corners in view
        painter.fillPath(path, Qt::white);
        painter.end();
        int blended = 0;
        for (int y = 14; y < 20; ++y)
            for (int x : {0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19}) {
                const int shown = qGray(picture.pixel(10 + x, 10 + y));
                QVERIFY2(std::abs(shown - qAlpha(arc.pixel(x, y))) <= 40,
                         qPrintable(QStringLiteral("(%1, %2): %3 against %4").arg(x).arg(y).arg(shown).arg(qAlpha(arc.pixel(x, y)))));
                blended += shown > 20 && shown < 235;
            }
        QVERIFY(blended >= 4);
    }
};

QTEST_MAIN(ViewTest)
#include "tst_view.moc"
