/*
 * Checks two writing-result views in a real window: QVResultTextView, whose edit menu offers only
 * Copy and which tells its delegate after each copy, and QVArticleView, a drop-down list whose
 * rows report the chosen text and index through a block. CopyWatcher counts the delegate calls
 * while the tests copy through the method, the Ctrl+C key, the real context menu and table taps.
 */
#include "services/QVColor.h"
#include "support/TableTouch.h"
#include "writing/QVArticleTableViewCell.h"
#include "writing/QVArticleView.h"
#include "writing/QVResultTextView.h"

#include "kit/ui/Label.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Counts resultTextCopied calls, the only delegate callback checked here.
class CopyWatcher final : public QObject, public QVResultTextViewDelegate {
public:
    void resultTextCopied() override { ++copies; }
    int copies = 0;
};

} // namespace

class ResultViewsTest : public QObject {
    Q_OBJECT
private slots:
    // Animations are off so added views and reloaded tables settle at once.
    void init() { kit::View::setAnimationsEnabled(false); }
    void resultTextCopiesOnly();
    void dropDownChooses_data();
    void dropDownChooses();
};

// The edit menu offers Copy and nothing else; a copy (menu or key) fills the pasteboard and then
// tells the delegate, unless the delegate has gone.
void ResultViewsTest::resultTextCopiesOnly()
{
    kit::Window window;
    window.makeKeyAndVisible();
    auto* view = new QVResultTextView(kit::Rect{0, 100, 300, 200});
    window.addSubview(view);
    view->setEditable(false);
    view->setText("Spring rain on the roof");
    // Range {7, 4} starts after "Spring " and covers "rain".
    view->setSelectedRange({7, 4});
    QCOMPARE(view->editMenuActions(), std::vector<kit::TextView::EditAction>{kit::TextView::EditAction::Copy});

    auto* watcher = new CopyWatcher;
    view->setResultDelegate(watcher);
    view->copy();
    QCOMPARE(kit::Pasteboard::general().string(), QString("rain"));
    QCOMPARE(watcher->copies, 1);

    view->setSelectedRange({0, 6});
    // The key goes to the view's input widget, the Qt widget that receives the keys.
    QKeyEvent copyKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(view->inputWidget(), &copyKey);
    QCOMPARE(kit::Pasteboard::general().string(), QString("Spring"));
    QCOMPARE(watcher->copies, 2);

    // The real menu: only Copy, and choosing it goes through the same copy.
    view->setSelectedRange({0, 6});
    // The pasteboard is emptied first, so the text found afterwards can only come from the menu's
    // Copy.
    kit::Pasteboard::general().setString(QString());
    QStringList offered;
    // The zero timer fires inside the context menu's own event loop once the popup is active; it
    // records the object names of the non-separator actions, triggers the first and closes the
    // menu so that sendEvent returns.
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                offered << action->objectName();
        if (!menu->actions().isEmpty())
            menu->actions().first()->trigger();
        menu->close();
    });
    QWidget* surface = static_cast<QTextEdit*>(view->inputWidget())->viewport();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), surface->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(surface, &menuEvent);
    QCOMPARE(offered, QStringList{"edit-copy"});
    QCOMPARE(kit::Pasteboard::general().string(), QString("Spring"));
    QCOMPARE(watcher->copies, 3);

    // After the watcher is deleted, copying still fills the pasteboard and the view reports no
    // delegate; {12, 2} selects "on".
    delete watcher;
    view->setSelectedRange({12, 2});
    view->copy();
    QCOMPARE(kit::Pasteboard::general().string(), QString("on"));
    QCOMPARE(view->resultDelegate(), nullptr);

    // A plain text view still offers the whole menu.
    auto* plain = new kit::TextView(kit::Rect{0, 320, 300, 100});
    window.addSubview(plain);
    plain->setText("editable");
    plain->setSelectedRange({0, 4});
    QVERIFY(plain->editMenuActions().size() > 1);
}

void ResultViewsTest::dropDownChooses_data()
{
    // tapped is the row to tap, or -1 when there are no rows and the test stops after counting
    // them; chosen is the expected "text:index", or empty when nothing should be reported.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("listSet");
    QTest::addColumn<bool>("blockSet");
    QTest::addColumn<int>("tapped");
    QTest::addColumn<QString>("chosen");
    const QStringList signs{"Aries", "Taurus", "Gemini", "Cancer"};
    QTest::newRow("a row gives its text and index") << signs << true << true << 2 << "Gemini:2";
    QTest::newRow("first row") << signs << true << true << 0 << "Aries:0";
    QTest::newRow("without a block nothing happens") << signs << true << false << 1 << "";
    QTest::newRow("no list, no rows") << QStringList{} << false << true << -1 << "";
    QTest::newRow("an empty list, no rows") << QStringList{} << true << true << -1 << "";
}

void ResultViewsTest::dropDownChooses()
{
    QFETCH(QStringList, items);
    QFETCH(bool, listSet);
    QFETCH(bool, blockSet);
    QFETCH(int, tapped);
    QFETCH(QString, chosen);
    kit::Window window;
    window.makeKeyAndVisible();
    auto* list = new QVArticleView(kit::Rect{20, 100, 200, 150});
    window.addSubview(list);
    QCOMPARE(list->backgroundColor(), initWithColor("#030304"));
    QCOMPARE(list->tableV->frame(), (kit::Rect{0, 0, 200, 150}));
    QString got;
    // Without a block a tap must report nothing; without arr the table must still answer with zero
    // rows.
    if (blockSet)
        list->chooseArticleBlock = [&got](const QString& text, int index) { got = text + ":" + QString::number(index); };
    if (listSet)
        list->arr = items;
    list->tableV->reloadData();
    QCOMPARE(list->tableV->numberOfRowsInSection(0), int(items.size()));
    if (tapped < 0)
        return;
    // Rows are 44 points high, checked on the second row.
    QCOMPARE(list->tableV->rectForRowAtIndexPath({0, 1}).height, 44.0);
    auto* row = qobject_cast<QVArticleTableViewCell*>(list->tableV->cellForRowAtIndexPath({0, 0}));
    QVERIFY(row);
    QCOMPARE(row->articleL->text(), items.first());
    QCOMPARE(row->article.value_or(QString()), items.first());
    QCOMPARE(row->articleL->textColor(), paleTextColor());

    tapTableRow(list->tableV, tapped);
    QCOMPARE(got, chosen);
    // Choosing a row leaves the list on screen.
    QVERIFY(!list->isHidden());

    // A shorter list: the rows show the new items, and a row beyond it chooses nothing.
    list->arr = QStringList{"Leo"};
    got.clear();
    list->tableV->reloadData();
    QCOMPARE(qobject_cast<QVArticleTableViewCell*>(list->tableV->cellForRowAtIndexPath({0, 0}))->articleL->text(), QString("Leo"));
    // Row 3 does not exist in the one-item list, so it is selected through the delegate directly;
    // the block must not fire for an index past the end.
    static_cast<kit::TableViewDelegate*>(list->tableV->delegate())->didSelectRowAtIndexPath(list->tableV, {0, 3});
    QCOMPARE(got, QString());
}

QTEST_MAIN(ResultViewsTest)
#include "tst_resultviews.moc"
