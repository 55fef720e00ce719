/*
 * Shows one tool's stored results in a table and lets the user open or clear them. setUpUI loads
 * the history named by type, so the opener must set type before the view loads. Rows come from
 * models. A tap pushes a detail screen with that record, and the clear button writes an empty
 * history and empties models, which stay in step with what is stored.
 */
#include "writing/QVCategoryHIstoryViewController.h"

#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "writing/QVCategorySaveReadTool.h"
#include "writing/QVHIstoryDetailViewController.h"
#include "writing/QVHIstoryTableViewCell.h"

#include "kit/core/Dispatch.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

#include <QPointer>

// The table has no parent until setUpUI places it in the view. The destructor relies on this.
QVCategoryHIstoryViewController::QVCategoryHIstoryViewController(QObject* parent)
    : QVBaseViewController(parent)
    , chatTabV(new kit::TableView)
{
}

QVCategoryHIstoryViewController::~QVCategoryHIstoryViewController()
{
    // Gone with the view, or never placed in it (then ours).
    if (!chatTabV)
        return;
    chatTabV->setDataSource(nullptr);
    chatTabV->setDelegate(nullptr);
    if (!chatTabV->parentWidget())
        delete chatTabV.data();
}

void QVCategoryHIstoryViewController::setUpUI()
{
    view()->setBackgroundColor(Qt::black);
    QPointer<QVCategoryHIstoryViewController> self(this);
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withImage(
        kit::Image::named(localizedString(QStringLiteral("historyCleanAll"))), kit::BarButtonItem::Style::Plain,
        [self] {
            if (self)
                self->cleanClick();
        },
        kit::ImageRenderingMode::AlwaysOriginal));
    setTitle(localizedString(QStringLiteral("historyRecord")));

    // The full screen less the status bar and the 44-high navigation bar.
    chatTabV->setFrame({0, 0, kScreenWidth(), kScreenHeight() - (statusBarHeight() + 44)});
    chatTabV->setBackgroundColor(Qt::black);
    chatTabV->setTableFooterView(new kit::View);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    chatTabV->setEstimatedRowHeight(100);
    // Row heights follow each cell's content. 100 is only the estimate used before layout.
    chatTabV->setRowHeight(kit::TableView::automaticDimension);
    view()->addSubview(chatTabV);

    // With no stored history, models stay empty and the table shows no rows.
    if (auto stored = QVCategorySaveReadTool::storedModels(type)) {
        models = std::move(*stored);
        chatTabV->reloadData();
    }
}

void QVCategoryHIstoryViewController::viewDidDisappear(bool animated)
{
    QVBaseViewController::viewDidDisappear(animated);
    // This also runs when the detail screen is pushed over the list, not only when the list is
    // popped.
    if (haveExistVC)
        haveExistVC();
}

void QVCategoryHIstoryViewController::cleanClick()
{
    // The empty history is stored first, then the list shown is emptied to match.
    QVCategorySaveReadTool::store({}, type);
    models.clear();
    chatTabV->reloadData();
}

int QVCategoryHIstoryViewController::numberOfRowsInSection(kit::TableView*, int) { return int(models.size()); }

kit::TableViewCell* QVCategoryHIstoryViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath)
{
    auto* cell = QVHIstoryTableViewCell::cell(table);
    // A row outside models gets a null model.
    cell->setModel(indexPath.row >= 0 && size_t(indexPath.row) < models.size() ? models[size_t(indexPath.row)] : nullptr);
    return cell;
}

void QVCategoryHIstoryViewController::didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath indexPath)
{
    auto* navigation = navigationController();
    // Without a navigation controller, or for a row outside models, nothing opens.
    if (!navigation || indexPath.row < 0 || size_t(indexPath.row) >= models.size())
        return;
    auto* detail = new QVHIstoryDetailViewController;
    detail->model = models[size_t(indexPath.row)];
    navigation->pushViewController(detail, true);
}
