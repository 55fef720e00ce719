/*
 * Builds the read-only view of one stored record: a table below the top bars whose header stacks
 * the icon, the record's title, a rule and the content. The constructor creates every view at once
 * and lists them in ownedFields. setUpUI sizes them and adds them to the tree. The destructor then
 * frees only those that never got a parent. Building the header before installing it lets the
 * table take its final height in one step.
 */
#include "writing/QVHIstoryDetailViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "writing/QVResultTextView.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"

QVHIstoryDetailViewController::QVHIstoryDetailViewController(QObject* parent)
    : QVBaseViewController(parent)
    , chatTabV(new kit::TableView)
    , headV(new kit::View)
    , headImgV(new kit::ImageView)
    , headTitleL(new QVResultTextView)
    , headLineView(new kit::View)
    , headContentL(new QVResultTextView)
    , ownedFields{chatTabV, headV, headImgV, headTitleL, headLineView, headContentL}
{
}

QVHIstoryDetailViewController::~QVHIstoryDetailViewController()
{
    // Views that never joined the view tree are ours; the others went with the view.
    for (const auto& field : ownedFields)
        if (field && !field->parentWidget())
            delete field.data();
}

void QVHIstoryDetailViewController::setUpUI()
{
    const double W = kScreenWidth();
    view()->setBackgroundColor(Qt::black);
    setTitle(localizedString(QStringLiteral("historyListDetail")));

    // The height is the screen less statusBarHeight() and a further 44.
    chatTabV->setFrame({0, 0, W, kScreenHeight() - (statusBarHeight() + 44)});
    chatTabV->setBackgroundColor(Qt::black);
    chatTabV->setTableFooterView(new kit::View);
    chatTabV->setShowsVerticalScrollIndicator(false);
    view()->addSubview(chatTabV);

    // It starts 0 high. The last step sets its height from the content's bottom.
    headV->setFrame({0, 0, W, 0});

    headImgV->setImage(kit::Image::named(QStringLiteral("historywenti")));
    headImgV->sizeToFit();
    const kit::Size icon = headImgV->frame().size();
    headImgV->setFrame({20, 10, icon.width, icon.height});
    headV->addSubview(headImgV);

    // The title sits 5 right of the icon and starts at y 2, above the icon's 10, and leaves 20
    // free at the right. With W 375 and a 20-wide icon the title's x is 45 and its width 310.
    // sizeToFit then gives the height.
    headTitleL->setFrame({headImgV->frame().maxX() + 5, 2, W - 40 - icon.width - 5, 0});
    headTitleL->setEditable(false);
    headTitleL->setScrollEnabled(false);
    // A null model shows empty texts instead of reading through a null pointer.
    headTitleL->setText(model ? model->title : QString());
    headTitleL->setBackgroundColor(Qt::transparent);
    headTitleL->setFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    headTitleL->setTextColor(initWithColor(QStringLiteral("#D3BED0")));
    headTitleL->sizeToFit();
    headV->addSubview(headTitleL);

    // The rule starts 12 below the title's measured bottom, so a longer title pushes the rule and
    // the content down.
    headLineView->setFrame({20, headTitleL->frame().maxY() + 12, W - 20, 1});
    headLineView->setBackgroundColor(initWithColor(QStringLiteral("#3D5E5E")));
    headV->addSubview(headLineView);

    headContentL->setEditable(false);
    headContentL->setScrollEnabled(false);
    headContentL->setBackgroundColor(Qt::transparent);
    headContentL->setFrame({20, headLineView->frame().maxY() + 12, W - 20, 0});
    headContentL->setTextColor(initWithColor(QStringLiteral("#D4C7D8")));
    headContentL->setFont(kit::Font::systemFont(14));
    // kMaxShownTextHeight is passed as the bound on the shown content before the view is sized to
    // it.
    headContentL->setTextWithin(model ? model->content : QString(), kMaxShownTextHeight);
    headContentL->sizeToFit();
    headV->addSubview(headContentL);

    // The header height is the content's bottom plus 10. It is set before setTableHeaderView so
    // the table lays out the whole header.
    const kit::Rect head = headV->frame();
    headV->setFrame({head.x, head.y, head.width, headContentL->frame().maxY() + 10});
    chatTabV->setTableHeaderView(headV);
}
