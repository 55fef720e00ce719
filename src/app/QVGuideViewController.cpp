#include "app/QVGuideViewController.h"

#include "app/QVGuidePicCollectionViewCell.h"
#include "app/QVTabBarController.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"

#include "kit/Application.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/ImageView.h"
#include "kit/UserDefaults.h"
#include "kit/Window.h"

#include <cmath>

QVGuideViewController::QVGuideViewController() = default;

QStringList QVGuideViewController::guidePicturesFor(const QString& language, double screenHeight)
{
    const QString size = screenHeight >= 812 ? QStringLiteral("X") : QStringLiteral("plus");
    QString suffix = QStringLiteral("En");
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

void QVGuideViewController::setUpGuideView()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();

    setUpNavigationBar(std::nullopt, std::nullopt);
    navTopView->setViewHidden(true);
    navBottomView->setViewHidden(true);
    titleImgV->setViewHidden(true);

    guideCollectionView = new kit::ScrollView(kit::Rect{0, 0, W, H});
    guideCollectionView->setDelegate(this);
    guideCollectionView->setBounces(false);
    guideCollectionView->setPagingEnabled(true);
    guideCollectionView->setShowsHorizontalScrollIndicator(false);
    guideCollectionView->setShowsVerticalScrollIndicator(false);
    guideCollectionView->setContentOffset({0, 0});
    guideCollectionView->setBackgroundColor(Qt::transparent);
    view()->addSubview(guideCollectionView);

    guideButton = new kit::Button;
    guideButton->setFrame({(W - 325) * 0.5, H / 812 * 597, 325, 107});
    guideButton->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { guideButtonClick(); });
    guideButton->setImage(kit::Image::named(localizedString(QStringLiteral("chatGuideButtonImage"))),
                          kit::Button::Normal);
    view()->addSubview(guideButton);
}

void QVGuideViewController::loadGuidePictures()
{
    const QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    pics = guidePicturesFor(language, kScreenHeight());
    reloadPages();
}

// One screen-wide page per picture, side by side.
void QVGuideViewController::reloadPages()
{
    if (!guideCollectionView)
        return;
    for (kit::View* page : guideCollectionView->subviews())
        if (auto* cell = qobject_cast<QVGuidePicCollectionViewCell*>(page)) {
            cell->removeFromSuperview();
            cell->deleteLater();
        }
    const kit::Size pageSize = guideCollectionView->frame().size();
    for (int row = 0; row < pics.size(); ++row) {
        auto* cell = new QVGuidePicCollectionViewCell(kit::Rect{row * pageSize.width, 0, pageSize.width, pageSize.height});
        cell->chatImg = kit::Image::named(pics[row]);
        cell->chatImgV->setImage(cell->chatImg);
        guideCollectionView->addSubview(cell);
    }
    guideCollectionView->setContentSize({pageSize.width * pics.size(), pageSize.height});
}

void QVGuideViewController::scrollViewDidScroll(kit::ScrollView* scrollView)
{
    const double width = scrollView->frame().width;
    const double page = (scrollView->contentOffset().x + width / 2) / width;
    if (std::isfinite(page))
        scrollRow = int(page);
}

void QVGuideViewController::guideButtonClick()
{
    if (scrollRow + 1 != int(pics.size())) {
        ++scrollRow;
        // The page's right edge at the right edge of the list.
        if (guideCollectionView && scrollRow < pics.size())
            guideCollectionView->setContentOffset({scrollRow * guideCollectionView->frame().width, 0}, true);
        return;
    }
    if (kit::Window* window = kit::Application::shared().keyWindow())
        window->setRootViewController(new QVTabBarController);
}
