/*
 * Checks that a QVTextView draws its placeholder hint only while its text is empty, and that a
 * colour given with setColor reaches the text only at the next user edit. A helper grabs the view
 * and scans one region for the hint's red. The slots type into the view's input widget, then
 * compare that grab and textColor() before and after each edit.
 */
#include "kit/ui/Window.h"
#include "support/Snapshot.h"
#include "widgets/QVTextView.h"

#include <QtTest>

namespace {
// Whether any pixel of the hint's colour shows in the hint's area.
bool hintShows(QVTextView& view)
{
    // The scan covers rows 10 to 39 and columns 12 to 199, each bound clipped with std::min so a
    // smaller grab is never read past its edge.
    const QImage shot = view.grab().toImage();
    for (int y = 10; y < std::min(shot.height(), 40); ++y)
        for (int x = 12; x < std::min(shot.width(), 200); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::red))
                return true;
    return false;
}
} // namespace

class PlaceholderTest final : public QObject {
    Q_OBJECT
private slots:
    void hintFollowsUserEdits()
    {
        kit::Window window;
        auto* view = new QVTextView(kit::Rect{10, 100, 300, 120}, &window);
        view->setBackgroundColor(Qt::black);
        view->setFont(kit::Font::systemFont(16));
        QVERIFY(!hintShows(*view)); // no placeholder: nothing drawn
        view->setPlaceholder(QStringLiteral("请输入反馈内容"));
        view->setPlaceholderColor(Qt::red);
        view->setColor(Qt::white);
        window.makeKeyAndVisible();
        // Waits until the window is exposed, so the grab that follows shows what is really drawn.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(hintShows(*view));
        saveSnapshot(&window, QStringLiteral("widgets_textview_placeholder"));

        // One typed character makes the text non-empty and the hint disappears; the backspace
        // below empties the text again and the hint must return.
        QTest::keyClicks(view->inputWidget(), QStringLiteral("a"));
        QVERIFY(!hintShows(*view));
        QCOMPARE(view->textColor(), QColor(Qt::white)); // given at the change
        saveSnapshot(&window, QStringLiteral("widgets_textview_typed"));
        QTest::keyClick(view->inputWidget(), Qt::Key_Backspace);
        QVERIFY(hintShows(*view));
    }

    // textchange runs for user edits only; a colour set meanwhile waits for the next edit.
    void textchangeOnlyOnUserEdits()
    {
        QVTextView view(kit::Rect{0, 0, 300, 120});
        view.setColor(Qt::white);
        view.setText(QStringLiteral("from code"));
        // Text set from code is no user edit, so the pending white is not applied and the colour
        // is still black.
        QCOMPARE(view.textColor(), QColor(Qt::black));
        QTest::keyClicks(view.inputWidget(), QStringLiteral("x"));
        QCOMPARE(view.textColor(), QColor(Qt::white));
        view.setColor(Qt::green);
        // setColor alone leaves the current colour; green waits for the typed "y" below.
        QCOMPARE(view.textColor(), QColor(Qt::white));
        QTest::keyClicks(view.inputWidget(), QStringLiteral("y"));
        QCOMPARE(view.textColor(), QColor(Qt::green));
        // Another view's edits are not this view's.
        QVTextView other(kit::Rect{0, 0, 300, 120});
        // Blue is now pending on `view`; typing into `other` must not apply it, so green remains.
        view.setColor(Qt::blue);
        QTest::keyClicks(other.inputWidget(), QStringLiteral("z"));
        QCOMPARE(view.textColor(), QColor(Qt::green));
    }
};

QTEST_MAIN(PlaceholderTest)
#include "tst_textview_placeholder.moc"
