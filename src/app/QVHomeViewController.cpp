/*
 * Builds the home screen: a white bar, a strip of three localised titles, and a paging container
 * under it with one list page per title. The title strip is bound to the same container. The
 * container asks this controller for the page count and for the page at each index.
 */
#include "app/QVHomeViewController.h"

#include "app/QVDiscussViewController.h"
#include "app/QVHelpViewController.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "toolbox/QVToolboxViewController.h"

#include "kit/ui/SegmentedTitleDataSource.h"

QVHomeViewController::QVHomeViewController(QObject* parent)
    : QVBaseMainViewController(parent)
    , homeTouchV(new kit::SegmentedView)
{
}

QVHomeViewController::~QVHomeViewController()
{
    // The pages' views live in the container; stop it asking for more while both go.
    if (listContainer)
        listContainer->pageDidChange = nullptr;
    // The segmented view is deleted here only if it never joined the view tree; otherwise it goes
    // with the view.
    if (!homeTouchV->parentWidget())
        delete homeTouchV;
}

kit::PagingListContainer* QVHomeViewController::homeSuperV()
{
    // Created with this controller on the first call; later calls return the same container.
    if (!listContainer)
        listContainer = new kit::PagingListContainer(this);
    return listContainer;
}

void QVHomeViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    const double W = kScreenWidth();
    view()->setBackgroundColor(initWithColor(QStringLiteral("#F3F6F4")));

    navTopView->setFrame({0, 0, W, statusBarHeight()});
    navTopView->setBackgroundColor(Qt::white);
    view()->addSubview(navTopView);
    navBottomView->setFrame({0, navTopView->frame().maxY(), W, 44});
    navBottomView->setBackgroundColor(Qt::white);
    view()->addSubview(navBottomView);

    homeTitleSource = std::make_shared<kit::SegmentedTitleDataSource>();
    homeTitleSource->titles = {localizedString(QStringLiteral("homeNavTitle1")),
                               localizedString(QStringLiteral("homeNavTitle2")),
                               localizedString(QStringLiteral("homeNavTitle3"))};
    homeTitleSource->titleNormalColor = initWithColor(QStringLiteral("#ABABAB"));
    homeTitleSource->titleNormalFont = kit::Font::systemFont(14);
    homeTitleSource->titleSelectedColor = Qt::black;
    homeTitleSource->titleSelectedFont = kit::Font::systemFont(16, kit::Font::Weight::Medium);
    // The strip shows the same source that numberOfListsInListContainerView counts, so titles and
    // pages match in number.
    homeTouchSource = homeTitleSource;

    homeTouchV->setIndicatorImage(kit::Image::named(QStringLiteral("animate5")), {50, 44});
    homeTouchV->setDataSource(homeTouchSource);
    homeTouchV->setDelegate(this);
    homeTouchV->setListContainer(homeSuperV());
    view()->addSubview(homeTouchV);
    view()->addSubview(homeSuperV());
    layoutPage();
}

// The screen's size is fixed for the run, so one pass places the bar and the pages for good.
void QVHomeViewController::layoutPage()
{
    const double W = kScreenWidth();
    const double S = statusBarHeight();
    homeTouchV->setFrame({0, S, W, 44});
    // The pages run from under the 44-point strip down to the 49-point tab bar and the bottom
    // inset. With a 44 status bar, a 34 inset and height 812, that is 812 - 83 - 88 = 641.
    homeSuperV()->setFrame({0, S + 44, W, kScreenHeight() - (bottomSafeAreaInset() + 49) - (S + 44)});
}

int QVHomeViewController::numberOfListsInListContainerView(kit::PagingListContainer*)
{
    // Before viewDidLoad sets a source there are no pages.
    return homeTouchSource ? homeTouchSource->numberOfItems() : 0;
}

kit::PagingListContainerList* QVHomeViewController::initListForIndex(kit::PagingListContainer*, int index)
{
    // Index 0 is the toolbox and 1 is help; every other index gets a discussion page.
    if (index == 0)
        return new QVToolboxViewController(this);
    if (index == 1)
        return new QVHelpViewController(this);
    return new QVDiscussViewController(this);
}
