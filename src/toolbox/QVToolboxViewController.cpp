/*
 * Shows the toolbox catalog in two tables that share one data source and delegate; each callback
 * tells them apart by comparing the table with leftTableV. viewDidLoad runs three steps in order.
 * It reads the language setting into box, then gives the tables frames and this screen as their
 * data source, then builds the records and reloads both tables. models holds the categories and
 * rightModels the selected category's entries. A category tap moves isSelect and swaps
 * rightModels; an entry tap pushes a prepared toolbox chat.
 */
#include "toolbox/QVToolboxViewController.h"

#include "app/QVOwnedViews.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "toolbox/QVLeftToolBoxTableViewCell.h"
#include "toolbox/QVRightToolBoxTableViewCell.h"
#include "toolbox/QVToolBoxCatalog.h"
#include "toolbox/QVToolBoxModel.h"
#include "toolbox/QVToolboxChatViewController.h"

#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/core/UserDefaults.h"

QVToolboxViewController::QVToolboxViewController(QObject* parent)
    : QVBaseMainViewController(parent)
    , leftTableV(new kit::TableView)
    , leftRightV(new kit::View)
    , rightTableV(new kit::TableView)
    , ownedFields{leftTableV, leftRightV, rightTableV}
{
}

QVToolboxViewController::~QVToolboxViewController()
{
    // The tables point back at this screen; views that never joined the view tree are ours, the
    // others go with the view (possibly already, inside a page container that went first).
    releaseOwnedViews(ownedFields);
}

kit::View* QVToolboxViewController::listView()
{
    return view();
}

void QVToolboxViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    loadCatalog();
    setUpUI();
    makeModels();
}

void QVToolboxViewController::loadCatalog()
{
    QString language = kit::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("configurationLanguage"));
    // Only a missing setting, a null string, becomes "en". An empty or unknown value still gets
    // the English catalog from toolBoxCatalogForLanguage.
    if (language.isNull())
        language = QStringLiteral("en");
    box = toolBoxCatalogForLanguage(language);
}

void QVToolboxViewController::setUpUI()
{
    const double W = kScreenWidth();
    const double H = kScreenHeight();

    titleL->setText(localizedString(QStringLiteral("toolboxNavTitle")));
    setUpNavigationBar();
    view()->setBackgroundColor(Qt::black);
    const double b = navBottomView->frame().maxY();

    // The left column is 104 points wide. Its height is the screen minus the bar above (status bar
    // plus 44) and the bottom inset plus 49.
    leftTableV->setFrame({0, b, 104, H - (statusBarHeight() + 44) - (bottomSafeAreaInset() + 49)});
    view()->addSubview(leftTableV);
    const kit::Rect left = leftTableV->frame();
    // The 1-point divider starts 8 points lower than the column and ends 8 points sooner, hence
    // height minus 16.
    leftRightV->setFrame({left.maxX(), b + 8, 1, left.height - 16});
    view()->addSubview(leftRightV);
    // The right table starts 10 points past the divider's x. On a 390-point screen its width is
    // 390 - 30 - 97 - 10 = 253.
    rightTableV->setFrame({left.maxX() + 10, b, W - 30 - 97 - 10, H - (bottomSafeAreaInset() + 49) - b});
    view()->addSubview(rightTableV);

    for (kit::TableView* table : {leftTableV, rightTableV}) {
        table->setDataSource(this);
        table->setDelegate(this);
        table->setShowsVerticalScrollIndicator(false);
        table->setBackgroundColor(Qt::transparent);
        // The cards draw their own edges on the black screen; no lines between them.
        table->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    }
}

void QVToolboxViewController::makeModels()
{
    // With no catalog in box, models stays empty, nothing is selected and both tables show no
    // rows.
    models = QVToolBoxModel::modelArrayWithKeyValuesArray(box.value_or(QVariantList()));
    if (!models.empty()) {
        // The first category starts out selected, and its entries fill the right table.
        models.front()->isSelect = true;
        rightModels = models.front()->category;
    }
    leftTableV->reloadData();
    rightTableV->reloadData();
}

int QVToolboxViewController::numberOfRowsInSection(kit::TableView* table, int)
{
    // Each table has one section, so only the table decides the count.
    return int(table == leftTableV ? models.size() : rightModels.size());
}

kit::TableViewCell* QVToolboxViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    if (table == leftTableV) {
        auto* cell = QVLeftToolBoxTableViewCell::cell(table);
        // at() throws if the table asks for a row past the current list, so each list change must
        // be followed by a reload.
        cell->model = models.at(size_t(path.row));
        cell->applyModel();
        return cell;
    }
    auto* cell = QVRightToolBoxTableViewCell::cell(table);
    cell->model = rightModels.at(size_t(path.row));
    cell->applyModel();
    return cell;
}

std::optional<double> QVToolboxViewController::heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath)
{
    return table == leftTableV ? 50 : 81;
}

void QVToolboxViewController::didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    if (table == leftTableV)
        selectCategory(path.row);
    else
        openEntry(path.row);
}

void QVToolboxViewController::selectCategory(int row)
{
    if (row < 0 || size_t(row) >= models.size())
        return;
    const auto chosen = models[size_t(row)];
    // A tap on the category already shown changes nothing and skips the reloads.
    if (chosen->isSelect)
        return;
    for (const auto& category : models) {
        // Selection goes by title. Every category with the same type is marked, and rightModels
        // ends up with the last of them.
        category->isSelect = category->type == chosen->type;
        if (category->isSelect)
            rightModels = category->category;
    }
    leftTableV->reloadData();
    rightTableV->reloadData();
}

void QVToolboxViewController::openEntry(int row)
{
    if (row < 0 || size_t(row) >= rightModels.size())
        return;
    kit::NavigationController* navigation = navigationController();
    // A screen outside a navigation controller opens nothing.
    if (!navigation)
        return;
    const auto& entry = rightModels[size_t(row)];
    // The chat's fields are filled before the push because its view load reads them: plistName
    // picks the stored conversation and tips becomes the greeting.
    auto* chat = new QVToolboxChatViewController;
    chat->toolBoxContentPrefix = entry->des;
    chat->toolBoxContentTips = entry->tips;
    chat->plistName = entry->plistName;
    chat->setTitle(entry->title);
    navigation->pushViewController(chat, true);
}
