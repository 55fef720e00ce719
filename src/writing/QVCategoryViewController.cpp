/*
 * Shows the writing-tool catalog as a vertical grid of two-column tiles grouped under section
 * headers, and opens a tool's form when a tile is tapped. `insertNormal` rebuilds `categorys` from
 * `defaultToolList()` through `refreshToolList`; the data-source methods then read sections and
 * tiles out of it through `itemsOfSection`. It runs once in `viewDidLoad` and again on each
 * `kInsertNormalNotification`. A tap goes through `openCategoryItem`, which finds the
 * `QVToolItem`, builds its form with `makeForm` and pushes it on the navigation controller.
 */
#include "writing/QVCategoryViewController.h"

#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVUserInfo.h"
#include "writing/QVArticleViewController.h"
#include "writing/QVCategoryCollectionViewCell.h"
#include "writing/QVEmailViewController.h"
#include "writing/QVFestivalViewController.h"
#include "writing/QVHeaderCollectionReusableView.h"
#include "writing/QVMonstellationViewController.h"
#include "writing/QVNormalContentViewController.h"
#include "writing/QVStoryViewController.h"
#include "writing/QVToolList.h"
#include "writing/QVTrViewController.h"

#include "kit/core/NotificationCenter.h"
#include "kit/core/UserDefaults.h"
#include "kit/system/StoreReview.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"

namespace {

const QString kFooterIdentifier = QStringLiteral("footer");

// The form of a tool, made and given its `type` and title as the catalog opens it.
QVFormRoadViewController* makeForm(const QVToolItem& tool)
{
    // Only the Normal and Story forms get `type` and a localized title here; the other forms
    // receive neither. A `form` value outside these cases falls through to the null return, and
    // `openCategoryItem` then pushes nothing.
    switch (tool.form) {
    case QVToolForm::Normal: {
        auto* form = new QVNormalContentViewController;
        form->type = tool.type;
        form->setTitle(localizedString(tool.desKey()));
        return form;
    }
    case QVToolForm::Story: {
        auto* form = new QVStoryViewController;
        form->type = tool.type;
        form->setTitle(localizedString(tool.desKey()));
        return form;
    }
    case QVToolForm::Article: return new QVArticleViewController;
    case QVToolForm::Translator: return new QVTrViewController;
    case QVToolForm::Email: return new QVEmailViewController;
    case QVToolForm::Festival: return new QVFestivalViewController;
    case QVToolForm::Constellation: return new QVMonstellationViewController;
    }
    return nullptr;
}

} // namespace

QVCategoryViewController::QVCategoryViewController(QObject* parent)
    : QVBaseMainViewController(parent)
{
}

QVCategoryViewController::~QVCategoryViewController()
{
    // `colV` is a `QPointer`, so this runs only if the collection view still exists. Clearing the
    // data source and delegate keeps it from calling back into this object once it is destroyed.
    if (colV) {
        colV->setDataSource(nullptr);
        colV->setDelegate(nullptr);
    }
}

void QVCategoryViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    // `checkUserInfo` runs before any view is built. `insertNormal` comes after `setUpViews`, so
    // its reload reaches an existing `colV`.
    checkUserInfo();
    setUpViews();
    insertNormal();
    // The observer's block holds a `QPointer`, so a notification that arrives after this
    // controller is gone does nothing.
    QPointer<QVCategoryViewController> self(this);
    kit::NotificationCenter::defaultCenter().addObserver(this, kInsertNormalNotification, nullptr, [self](const kit::Notification&) {
        if (self)
            self->insertNormal();
    });
}

void QVCategoryViewController::setUpViews()
{
    const double W = kScreenWidth();
    titleL->setText(localizedString(QStringLiteral("mainNavTitle")));
    setUpNavigationBar();

    kit::CollectionViewFlowLayout layout;
    layout.scrollDirection = kit::CollectionViewFlowLayout::ScrollDirection::Vertical;
    // Two tiles fit per row: the screen width minus 28 (the 10-point insets on each side plus the
    // 8-point gap) is halved and truncated. With W = 375 that is int(173.5) = 173 points wide, and
    // every tile is 78 tall.
    layout.itemSize = {double(int((W - 28) * 0.5)), 78};
    layout.minimumLineSpacing = 8;
    layout.minimumInteritemSpacing = 8;
    layout.sectionHeadersPinToVisibleBounds = false;

    // The grid starts under the navigation bar's bottom view. Its height is the screen height
    // minus the top bar (status bar + 44) and minus the bottom bar (bottom safe inset + 49).
    colV = new kit::CollectionView(
        kit::Rect{0, navBottomView->frame().maxY(), W, kScreenHeight() - (statusBarHeight() + 44) - (bottomSafeAreaInset() + 49)},
        layout);
    colV->setContentInset({0, 10, 0, 10});
    colV->setBackgroundColor(Qt::transparent);
    colV->registerClass<QVCategoryCollectionViewCell>(QVCategoryCollectionViewCell::kReuseIdentifier);
    colV->registerSupplementaryView(kit::CollectionView::elementKindSectionHeader, QVHeaderCollectionReusableView::kReuseIdentifier,
                                    [] { return new QVHeaderCollectionReusableView; });
    // Footers are plain reusable views under `kFooterIdentifier`. They are dequeued for every
    // section but sized zero by `referenceSizeForFooterInSection`.
    colV->registerSupplementaryView(kit::CollectionView::elementKindSectionFooter, kFooterIdentifier,
                                    [] { return new kit::CollectionReusableView(kFooterIdentifier); });
    colV->setDataSource(this);
    colV->setDelegate(this);
    view()->addSubview(colV);
}

void QVCategoryViewController::viewDidAppear(bool animated)
{
    QVBaseMainViewController::viewDidAppear(animated);
    auto& defaults = kit::UserDefaults::standardUserDefaults();
    // The review is requested only when "alertPinglun" is set. The flag is cleared right away, so
    // one setting gives one request, on the next appearance.
    if (defaults.boolForKey(QStringLiteral("alertPinglun"))) {
        kit::StoreReviewController::requestReview();
        defaults.setBool(false, QStringLiteral("alertPinglun"));
    }
}

void QVCategoryViewController::insertNormal()
{
    // `models` is replaced before `categorys` is derived from it. `colV` is checked because the
    // notification or an outside caller may run this before `setUpViews` has made the grid.
    models = defaultToolList();
    categorys = refreshToolList(models);
    if (colV)
        colV->reloadData();
}

QVariantList QVCategoryViewController::itemsOfSection(int section) const
{
    // An out-of-range section yields an empty list, so the counting and cell methods get zero
    // items instead of a failed `at()`. Each section is a map whose "category" entry holds the
    // tiles.
    if (section < 0 || section >= categorys.size())
        return {};
    return categorys.at(section).toMap().value(QStringLiteral("category")).toList();
}

int QVCategoryViewController::numberOfSectionsInCollectionView(kit::CollectionView*) { return int(categorys.size()); }

int QVCategoryViewController::numberOfItemsInSection(kit::CollectionView*, int section) { return int(itemsOfSection(section).size()); }

kit::CollectionViewCell* QVCategoryViewController::cellForItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath)
{
    auto* cell = qobject_cast<QVCategoryCollectionViewCell*>(
        collection->dequeueReusableCell(QVCategoryCollectionViewCell::kReuseIdentifier, indexPath));
    const QVariantList items = itemsOfSection(indexPath.section);
    // A cell that fails the cast, or an item index past the section's tiles, is returned without
    // `setDict`, so it keeps whatever it showed before.
    if (cell && indexPath.item() >= 0 && indexPath.item() < items.size())
        cell->setDict(items.at(indexPath.item()).toMap());
    return cell;
}

kit::CollectionReusableView* QVCategoryViewController::viewForSupplementaryElementOfKind(kit::CollectionView* collection,
                                                                                        const QString& kind, kit::IndexPath indexPath)
{
    // Only the header kind gets the section's map. Every other kind gets the empty footer view.
    if (kind == kit::CollectionView::elementKindSectionHeader) {
        auto* header = qobject_cast<QVHeaderCollectionReusableView*>(
            collection->dequeueReusableSupplementaryView(kind, QVHeaderCollectionReusableView::kReuseIdentifier, indexPath));
        if (header && indexPath.section >= 0 && indexPath.section < categorys.size())
            header->setDict(categorys.at(indexPath.section).toMap());
        return header;
    }
    return collection->dequeueReusableSupplementaryView(kind, kFooterIdentifier, indexPath);
}

std::optional<kit::Size> QVCategoryViewController::referenceSizeForHeaderInSection(kit::CollectionView*, int)
{
    // Every section header spans the screen width and is 40 points high, whatever the section.
    return kit::Size{kScreenWidth(), 40};
}

std::optional<kit::Size> QVCategoryViewController::referenceSizeForFooterInSection(kit::CollectionView*, int)
{
    return kit::Size{0, 0};
}

void QVCategoryViewController::didSelectItemAtIndexPath(kit::CollectionView*, kit::IndexPath indexPath)
{
    openCategoryItem(indexPath);
}

void QVCategoryViewController::openCategoryItem(kit::IndexPath indexPath)
{
    if (categorys.isEmpty())
        return;
    // A commonly-used section exists only when the first section's "type" equals the localized
    // "categoryBigTitle0". That section's tiles are looked up by their "des" text. All other
    // sections map to `toolAtPlace` with the section index shifted down by one, so with a
    // commonly-used section, section 2 item 3 becomes place (1, 3).
    const bool hasCommonlyUsed =
        categorys.first().toMap().value(QStringLiteral("type")).toString() == localizedString(QStringLiteral("categoryBigTitle0"));
    const QVToolItem* tool = nullptr;
    if (hasCommonlyUsed && indexPath.section == 0) {
        const QVariantList items = itemsOfSection(0);
        if (indexPath.item() < 0 || indexPath.item() >= items.size())
            return;
        const QVariantMap item = items.at(indexPath.item()).toMap();
        // A commonly-used tile without "des" names no tool and opens nothing.
        if (!item.contains(QStringLiteral("des")))
            return;
        tool = toolForDes(item.value(QStringLiteral("des")).toString());
    } else {
        tool = toolAtPlace(hasCommonlyUsed ? indexPath.section - 1 : indexPath.section, indexPath.item());
    }
    auto* navigation = navigationController();
    if (!tool || !navigation)
        return;
    QVFormRoadViewController* form = makeForm(*tool);
    if (!form)
        return;
    // `normalOrCategory` is true only for forms opened from the commonly-used section.
    form->normalOrCategory = hasCommonlyUsed && indexPath.section == 0;
    navigation->pushViewController(form, true);
}
