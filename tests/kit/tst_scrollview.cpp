#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "support/Touch.h"

#include <QtTest>

using namespace kit;

// A finger that lands on a control or on text inside a scroll view and then drags moves the
// content, as it does on the phone: the control lets the touch go and does nothing. A tap still
// belongs to the control, and a text being edited keeps its drags for selecting.
class ScrollViewTest final : public QObject {
    Q_OBJECT
private slots:
    void init() { View::setAnimationsEnabled(false); }

    void dragFromContent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<double>("scrolled");
        QTest::newRow("button") << "button" << QPoint(0, -150) << 150.0;
        QTest::newRow("text shown") << "text" << QPoint(0, -150) << 150.0;
        QTest::newRow("text being edited") << "editable" << QPoint(0, -150) << 0.0;
        QTest::newRow("button, sideways") << "button" << QPoint(-150, 0) << 0.0;
        QTest::newRow("button, a small slip") << "button" << QPoint(0, -2) << 0.0;
    }
    void dragFromContent()
    {
        QFETCH(QString, content);
        QFETCH(QPoint, move);
        QFETCH(double, scrolled);
        ScrollView scroll(Rect{0, 0, 300, 300});
        scroll.setContentSize({300, 1000});
        int actions = 0;
        View* child = nullptr;
        if (content == QLatin1String("button")) {
            auto* button = new Button(Rect{50, 100, 200, 100}, &scroll);
            button->addTarget(&scroll, Button::TouchUpInside, [&actions](Button*) { ++actions; });
            child = button;
        } else {
            auto* text = new TextView(Rect{50, 100, 200, 100}, &scroll);
            text->setText(QStringLiteral("Some words to read, and more of them."));
            text->setScrollEnabled(false);
            text->setEditable(content == QLatin1String("editable"));
            child = text;
        }
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        if (content == QLatin1String("editable")) {
            touch::tap(&scroll, QPoint(150, 150));
            QTRY_VERIFY(static_cast<TextView*>(child)->isFirstResponder());
        }

        const QPoint start(150, 150);
        touch::press(&scroll, start);
        for (int step = 1; step <= 6; ++step)
            touch::move(&scroll, start + move * step / 6);
        touch::release(&scroll, start + move);
        QCOMPARE(scroll.contentOffset().y, scrolled);
        QCOMPARE(actions, move.manhattanLength() <= 2 ? 1 : 0);

        // A tap afterwards is the control's again.
        if (content == QLatin1String("button")) {
            touch::tap(&scroll, child->mapTo(&scroll, QPoint(100, 90))); // in sight after a scroll too
            QCOMPARE(actions, move.manhattanLength() <= 2 ? 2 : 1);
        }
    }
};

QTEST_MAIN(ScrollViewTest)
#include "tst_scrollview.moc"
