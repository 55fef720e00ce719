/*
 * Runs the onboarding guide. viewDidLoad builds a horizontally paging collection over the whole
 * screen plus a large button, then fills pics from the stored interface language and screen height
 * and reloads. The controller is the collection's data source and delegate. Scrolling keeps
 * scrollRow on the page nearest the centre. The button either advances one page from scrollRow or,
 * on the last page, swaps the key window's root for the tab bar, which deletes this guide after
 * the current event.
 */
#include "app/QVGuideViewController.h"

#include "app/QVGuidePicCollectionViewCell.h"
#include "app/QVTabBarController.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"

#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Window.h"

#include <cmath>

QVGuideViewController::QVGuideViewController() = default;

QStringList QVGuideViewController::guidePicturesFor(const QString& language, double screenHeight)
{
    // Screens 812 tall or more take the X set and the rest the plus set. For example, zh-Hant on a
    // 736-tall screen gives guide1plusHant to guide3plusHant.
    const QString size = screenHeight >= 812 ? QStringLiteral("X") : QStringLiteral("plus");
    QString suffix = QStringLiteral("En");
    // Simplified Chinese has no suffix (guide1X); any language but the two Chinese ones gets En.
    if (language == QLatin1String("zh-Hans"))
        suffix.clear();
    else if (language == QLatin1String("zh-Hant"))
        suffix = QStringLiteral("Hant");
    QStringList names;
    for (int page = 1; page <= 3; ++page)
        names << QStringLiteral("guide%1%2%3").arg(page).arg(size, suffix);
    return names;
}

void QVGuideViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpGuideView();
    loadGuidePictures();
}

void QVGuideViewController::viewDidAppear(bool animated)
{
    QVBaseMainViewController::viewDidAppear(animated);
    // Nothing else on the guide takes keys: the arrow keys turn its pages from the start.
    if (guideCollectionView)
        guideCollectionView->becomeFirstResponder();
}

void QVGuideViewController::setUpGuideView()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();

    // Only the base's background picture is used here; the bar parts are made but stay hidden.
    setUpNavigationBar(std::nullopt, std::nullopt);
    navTopView->setViewHidden(true);
    navBottomView->setViewHidden(true);
    titleImgV->setViewHidden(true);
    // Every page picture covers the whole screen, so the background under them would be drawn
    // for nothing at launch: it is shown once a page turns out to have no picture.
    chatImgV->setViewHidden(true);

    // Each item is exactly the screen with no spacing, so one page of paging is one picture.
    kit::CollectionViewFlowLayout layout;
    layout.itemSize = {W, H};
    layout.minimumInteritemSpacing = 0;
    layout.minimumLineSpacing = 0;
    layout.sectionFootersPinToVisibleBounds = true;
    layout.scrollDirection = kit::CollectionViewFlowLayout::ScrollDirection::Horizontal;

    guideCollectionView = new kit::CollectionView(kit::Rect{0, 0, W, H}, layout);
    guideCollectionView->setDelegate(this);
    guideCollectionView->setDataSource(this);
    guideCollectionView->setBounces(false);
    guideCollectionView->setPagingEnabled(true);
    guideCollectionView->setShowsHorizontalScrollIndicator(false);
    guideCollectionView->registerClass<QVGuidePicCollectionViewCell>(QVGuidePicCollectionViewCell::kReuseIdentifier);
    guideCollectionView->setContentOffset({0, 0});
    guideCollectionView->setBackgroundColor(Qt::transparent);
    // No safe-area insets are ever added to a collection here.
    view()->addSubview(guideCollectionView);

    guideButton = new kit::Button;
    // Centred horizontally, with its top scaled from 597 on an 812-tall screen: at height 896 it
    // sits at about 658.8.
    guideButton->setFrame({(W - 325) * 0.5, H / 812 * 597, 325, 107});
    guideButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { guideButtonClick(); });
    guideButton->setImage(kit::Image::named(localizedString(QStringLiteral("chatGuideButtonImage"))),
                          kit::Button::Normal);
    view()->addSubview(guideButton);
}

void QVGuideViewController::loadGuidePictures()
{
    // An unset language matches neither Chinese name, so the English pictures are used.
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    pics = guidePicturesFor(language, kScreenHeight());
    if (guideCollectionView)
        guideCollectionView->reloadData();
}

int QVGuideViewController::numberOfItemsInSection(kit::CollectionView*, int) { return int(pics.size()); }

kit::CollectionViewCell* QVGuideViewController::cellForItemAtIndexPath(kit::CollectionView* collection, kit::IndexPath indexPath)
{
    auto* cell = static_cast<QVGuidePicCollectionViewCell*>(
        collection->dequeueReusableCell(QVGuidePicCollectionViewCell::kReuseIdentifier, indexPath));
    // An index past the end of the list gives an empty name and so a null picture.
    cell->chatImg = kit::Image::named(pics.value(indexPath.row));
    cell->chatImgV->setImage(cell->chatImg);
    // A page without a picture reveals the background picture hidden at set-up, and nothing hides
    // it again.
    if (cell->chatImg.isNull())
        chatImgV->setViewHidden(false);
    return cell;
}

void QVGuideViewController::scrollViewDidScroll(kit::ScrollView* scrollView)
{
    const double width = scrollView->frame().width;
    // Adding half a width rounds to the nearest page: at width 375 an offset of 200 gives about
    // 1.03, so page 1. A zero width gives a non-finite value, which is skipped so scrollRow keeps
    // its last value.
    const double page = (scrollView->contentOffset().x + width / 2) / width;
    if (std::isfinite(page))
        scrollRow = int(page);
}

void QVGuideViewController::guideButtonClick()
{
    // Any row but the last advances one page: with three pictures, rows 0 and 1 advance and row 2
    // finishes the guide.
    if (scrollRow + 1 != int(pics.size())) {
        ++scrollRow;
        if (guideCollectionView)
            guideCollectionView->scrollToItemAtIndexPath(kit::IndexPath::forItem(scrollRow, 0),
                                                         kit::CollectionView::ScrollPosition::Right, true);
        return;
    }
    // With no key window the press on the last page does nothing.
    if (kit::Window* window = kit::Application::shared().keyWindow())
        window->setRootViewController(new QVTabBarController);
}
