/*
 * Tests the collection view with its flow layout: a paging carousel of full-screen pages moved by
 * drag, wheel, arrow keys and scrollToItem, and a vertical grid with section headers, insets,
 * justified lines and tap selection. Pages serves as both data source and delegate, gives every
 * section the same item count, and records the page reached and the item selected. Each test
 * registers the cell and header identifiers that Pages dequeues before calling reloadData.
 */
#include "kit/ui/CollectionView.h"
#include "support/Touch.h"

#include <QtTest>

using namespace kit;

namespace {

class Pages final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    explicit Pages(int items, int sectionCount = 1)
        : items(items)
        , sectionCount(sectionCount)
    {
    }
    int numberOfSectionsInCollectionView(CollectionView*) override { return sectionCount; }
    int numberOfItemsInSection(CollectionView*, int) override { return items; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, IndexPath path) override
    {
        // The identifier "page" must be registered on the view, which both tests do before
        // reloadData.
        CollectionViewCell* cell = view->dequeueReusableCell("page", path);
        // The cell's tag holds its item index.
        cell->setTag(path.item());
        return cell;
    }
    CollectionReusableView* viewForSupplementaryElementOfKind(CollectionView* view, const QString& kind, IndexPath path) override
    {
        return view->dequeueReusableSupplementaryView(kind, "header", path);
    }
    // Integer division of offset by width: an offset of 375 on a 375-wide view gives page 1, and
    // an offset between pages rounds down.
    void scrollViewDidEndDecelerating(ScrollView* view) override { page = int(view->contentOffset().x / view->frame().width); }
    void didSelectItemAtIndexPath(CollectionView*, IndexPath path) override { selected = path.item(); }

    int items;
    int sectionCount;
    int page = 0;
    // -1 means no item has been selected.
    int selected = -1;
};

} // namespace

class CollectionViewTest final : public QObject {
    Q_OBJECT
private slots:
    // With animations off, scrolls and paging settle at once, so offsets can be compared right
    // after each event.
    void init() { View::setAnimationsEnabled(false); }

    // Full-screen pages side by side: a drag past a small part of a page, a wheel notch or an
    // arrow key turns exactly one page; a short drag springs back.
    void pagingTurnsOnePage()
    {
        CollectionViewFlowLayout layout;
        layout.scrollDirection = CollectionViewFlowLayout::ScrollDirection::Horizontal;
        layout.itemSize = {375, 812};
        layout.minimumLineSpacing = 0;
        layout.minimumInteritemSpacing = 0;
        // The item equals the view's size with zero spacing, so item i starts at x = 375 * i and
        // the content is 1125 wide.
        CollectionView pages(Rect{0, 0, 375, 812}, layout);
        pages.registerClass<CollectionViewCell>("page");
        pages.setPagingEnabled(true);
        pages.setShowsHorizontalScrollIndicator(false);
        Pages source(3);
        pages.setDataSource(&source);
        pages.setDelegate(&source);
        pages.show();
        pages.reloadData();
        QCOMPARE(pages.contentSize(), (Size{375 * 3, 812}));
        QCOMPARE(pages.frameForItemAtIndexPath(IndexPath::forItem(2, 0)), (Rect{750, 0, 375, 812}));
        QCOMPARE(pages.visibleCells().size(), size_t(1));

        // A 120 px drag to the left, about a third of a page, settles on page 1 at offset 375, and
        // the delegate then reads page 1.
        touch::press(&pages, QPoint(300, 400));
        for (int x = 280; x >= 180; x -= 20)
            touch::move(&pages, QPoint(x, 400));
        touch::release(&pages, QPoint(180, 400));
        QCOMPARE(pages.contentOffset().x, 375.0);
        QCOMPARE(source.page, 1);

        // A 20 px drag is too short and springs back to 375.
        touch::press(&pages, QPoint(200, 400));
        touch::move(&pages, QPoint(190, 400));
        touch::move(&pages, QPoint(180, 400));
        touch::release(&pages, QPoint(180, 400));
        QCOMPARE(pages.contentOffset().x, 375.0);

        // One wheel notch (delta -120) turns exactly one page, to 750.
        QWheelEvent wheel(QPointF(10, 10), pages.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&pages, &wheel);
        QCOMPARE(pages.contentOffset().x, 750.0);
        QTest::keyClick(&pages, Qt::Key_Right); // no page beyond the last
        QCOMPARE(pages.contentOffset().x, 750.0);
        // Left goes back to 375, which the delegate's division reads as page 1.
        QTest::keyClick(&pages, Qt::Key_Left);
        QCOMPARE(source.page, 1);

        // Item 2's right edge at 750 + 375 = 1125 is the content's end, so aligning it right
        // leaves the offset at 750.
        pages.scrollToItemAtIndexPath(IndexPath::forItem(2, 0), CollectionView::ScrollPosition::Right, false);
        QCOMPARE(pages.contentOffset().x, 750.0);
        QCOMPARE(pages.cellForItemAtIndexPath(IndexPath::forItem(2, 0))->frame().x, 750.0);
    }

    // A vertical grid: lines fill the width inside the insets and are justified; a line of one
    // item is centred; headers sit above their section; a tap selects.
    void gridLinesHeadersAndSelection()
    {
        CollectionViewFlowLayout layout;
        layout.itemSize = {173, 78};
        layout.minimumLineSpacing = 8;
        layout.minimumInteritemSpacing = 8;
        layout.headerReferenceSize = {375, 40};
        CollectionView grid(Rect{0, 0, 375, 600}, layout);
        // The 10 px side insets leave 355 px for each line; the content offset starts at -10.
        grid.setContentInset({0, 10, 0, 10});
        grid.registerClass<CollectionViewCell>("page");
        grid.registerSupplementaryView(CollectionView::elementKindSectionHeader, "header",
                                       [] { return new CollectionReusableView("header"); });
        Pages source(3, 2);
        grid.setDataSource(&source);
        grid.setDelegate(&source);
        grid.show();
        grid.reloadData();
        QCOMPARE(grid.contentOffset().x, -10.0);
        QCOMPARE(grid.frameForItemAtIndexPath(IndexPath::forItem(0, 0)), (Rect{0, 40, 173, 78}));
        // Two items take 2 * 173 + 8 = 354 of the 355 px, and justifying moves the second to 355 -
        // 173 = 182.
        QCOMPARE(grid.frameForItemAtIndexPath(IndexPath::forItem(1, 0)), (Rect{182, 40, 173, 78}));
        // Alone on its line, item 2 is centred at (355 - 173) / 2 = 91, on the second line at y 40
        // + 78 + 8 = 126.
        QCOMPARE(grid.frameForItemAtIndexPath(IndexPath::forItem(2, 0)), (Rect{91, 126, 173, 78}));
        // A section is 40 + 78 + 8 + 78 = 204 tall, so section 1's header starts at 204 and its
        // first item at 244.
        QCOMPARE(grid.frameForItemAtIndexPath(IndexPath::forItem(0, 1)), (Rect{0, 204 + 40, 173, 78}));
        QCOMPARE(grid.contentSize().height, 2 * 204.0);

        // View x 212 less the 10 px inset is content x 202, which lies in item 1 (182 to 355), and
        // y 60 lies in the first line (40 to 118).
        touch::tap(&grid, QPoint(10 + 182 + 20, 60));
        QCOMPARE(source.selected, 1);
    }
};

QTEST_MAIN(CollectionViewTest)
#include "tst_collectionview.moc"
