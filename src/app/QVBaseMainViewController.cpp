/*
 * Builds the shared black screen with a hand-drawn top bar. Seven views are made with the
 * controller and kept in a guarded list; setUpNavigationBar places them. Views that join the view
 * tree are deleted with it, so the destructor deletes only the ones that never got a parent.
 * viewWillAppear hides the navigation controller's own bar.
 */
#include "app/QVBaseMainViewController.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "services/QVLayout.h"

QVBaseMainViewController::QVBaseMainViewController(QObject* parent)
    : kit::ViewController(parent)
    , titleL(new kit::Label)
    , leftL(new kit::Label)
    , rightButton(new kit::Button)
    , navTopView(new kit::View)
    , navBottomView(new kit::View)
    , titleImgV(new kit::ImageView)
    , chatImgV(new kit::ImageView)
{
    // QPointer entries turn null if a view is deleted elsewhere, so the destructor never touches a
    // freed view.
    for (kit::View* field : std::initializer_list<kit::View*>{titleL, leftL, rightButton, navTopView, navBottomView, titleImgV, chatImgV})
        fields.emplace_back(field);
}

QVBaseMainViewController::~QVBaseMainViewController()
{
    // Fields never placed in the view tree are still ours; the others went with the view.
    for (const auto& field : fields)
        if (field && !field->parentWidget())
            delete field.data();
}

void QVBaseMainViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::black);
}

void QVBaseMainViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
}

void QVBaseMainViewController::setUpNavigationBar(std::optional<QColor> topColor, std::optional<QColor> bottomColor)
{
    const double W = kScreenWidth();

    // A full-width picture with a 375 by 812 aspect: on a 414-wide screen it is 414 by about
    // 896.4.
    chatImgV->setFrame({0, 0, W, W / 375 * 812});
    chatImgV->setClipsToBounds(true);
    chatImgV->setImage(kit::Image::named(QStringLiteral("vipdi")));
    view()->addSubview(chatImgV);

    view()->addSubview(titleImgV);
    titleImgV->setImage(kit::Image::named(QStringLiteral("categoryzy")));
    titleImgV->sizeToFit();

    navTopView->setFrame({0, 0, W, statusBarHeight()});
    navTopView->setBackgroundColor(topColor.value_or(Qt::transparent));
    view()->addSubview(navTopView);

    // The 44-point bar sits directly under the status-bar strip.
    navBottomView->setFrame({0, navTopView->frame().maxY(), W, 44});
    navBottomView->setBackgroundColor(bottomColor.value_or(Qt::transparent));
    view()->addSubview(navBottomView);

    titleL->setFrame({0, 0, (W - 40) / 3, 44});
    // A third of the width less the margins, centred on the screen: at width 375 the title is
    // about 111.67 wide.
    titleL->setCenter({W / 2, titleL->center().y});
    titleL->setTextAlignment(Qt::AlignHCenter);
    titleL->setTextColor(Qt::white);
    titleL->setFont(kit::Font::systemFont(18, kit::Font::Weight::Semibold));
    navBottomView->addSubview(titleL);

    const kit::Rect picture = titleImgV->frame();
    // The picture's bottom edge is aligned with the bar's bottom, so a picture taller than 44
    // extends up over the strip.
    titleImgV->setFrame({picture.x, navBottomView->frame().maxY() - picture.height, picture.width, picture.height});
    titleImgV->setCenter({W / 2, titleImgV->center().y});

    leftL->setFrame({20, 0, (W - 40) / 3, 44});
    leftL->setCenter({leftL->center().x, 22});
    leftL->setTextAlignment(Qt::AlignLeft);
    navBottomView->addSubview(leftL);

    // A 44-point square, 20 points in from the right edge.
    rightButton->setFrame({W - 20 - 44, 0, 44, 44});
    navBottomView->addSubview(rightButton);
}
