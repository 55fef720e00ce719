/*
 * Runs the shared "more" menu of the writing forms and its two actions. moreClick builds a new
 * pop-up menu for each tap. Its table is tagged kMenuTableTag, so the table methods here can tell
 * it from a form's own table. A chosen row goes to baseDelegate, and the form then calls
 * toggleCommonlyUsed or openHistory. toggleCommonlyUsed keeps three stored things in step: the
 * tool's pin flag, the "categoryList" section list whose first entry may be the commonly-used
 * section, and the menu's row titles. It then posts a notification so the catalog is rebuilt.
 */
#include "writing/QVBaseCategoryViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "services/QVUserInfo.h"
#include "widgets/RZPopMenu.h"
#include "widgets/RZPopMenuCell.h"
#include "writing/QVCategoryHIstoryViewController.h"
#include "writing/QVToolList.h"

#include "kit/core/NotificationCenter.h"
#include "kit/core/UserDefaults.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Sent after every change to the stored list or the pin flag.
void postInsertNormal() { kit::NotificationCenter::defaultCenter().post(kInsertNormalNotification); }

// The localized text of this key is the "type" value that marks the commonly-used section at the
// front of the stored list.
const QString kCommonlyUsedTitleKey = QStringLiteral("categoryBigTitle0");

} // namespace

// Starts with the pin wording. setUpMenuArr replaces it once the tool's flag is known.
QVBaseCategoryViewController::QVBaseCategoryViewController(QObject* parent)
    : kit::ViewController(parent)
    , menuArr{localizedString(QStringLiteral("configurationCommonlyUsed")), localizedString(QStringLiteral("historyRecord"))}
{
}

// The data source and delegate are detached first, so nothing done while closing reaches this
// object as it is destroyed.
QVBaseCategoryViewController::~QVBaseCategoryViewController()
{
    // An open menu outlives the form in the window; it must not call back into it.
    if (menuV) {
        menuV->setDataSource(nullptr);
        menuV->setDelegate(nullptr);
        menuV->closeMenu(false);
        delete menuV.data();
    }
}

void QVBaseCategoryViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    checkUserInfo();
    // The default list is built before setUpUI, so the form and toggleCommonlyUsed can use models
    // from the start.
    models = defaultToolList();
    setUpUI();
}

void QVBaseCategoryViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
}

void QVBaseCategoryViewController::setUpUI()
{
    view()->setBackgroundColor(Qt::black);
    // The bar item keeps the closure, which may outlive the controller.
    QPointer<QVBaseCategoryViewController> self(this);
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withImage(
        kit::Image::named(QStringLiteral("gengduo")), kit::BarButtonItem::Style::Plain,
        [self] {
            if (self)
                self->moreClick();
        },
        kit::ImageRenderingMode::AlwaysOriginal));
}

void QVBaseCategoryViewController::moreClick()
{
    // The menu's 120 height is 2 rows of 60, set below. menuV is replaced on each tap.
    menuV = new RZPopMenu({kScreenWidth() - 40, statusBarHeight() + 44}, {120, 120}, 2);
    menuV->setMenuViewBgColor(initWithColor(QStringLiteral("#121C2A")));
    menuV->setDelegate(this);
    menuV->setDataSource(this);
    menuV->setCellHeight(60);
    menuV->menuView()->setTag(kMenuTableTag);
    // Each tap makes a new menu; a closed one is freed.
    connect(menuV, &RZPopMenu::closed, menuV, &QObject::deleteLater);
    menuV->showMenu(true);
    // Without a key window nothing was shown, and nothing would ever close it.
    if (!menuV->superview())
        delete menuV.data();
}

int QVBaseCategoryViewController::numberOfRowsInSection(kit::TableView* table, int)
{
    // The menu table gets 2 rows. Any other table, or a null one, gets 1.
    return table && table->tag() == kMenuTableTag ? 2 : 1;
}

kit::TableViewCell* QVBaseCategoryViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath)
{
    if (table && table->tag() == kMenuTableTag) {
        RZPopMenuCell* cell = RZPopMenuCell::cellWithTableView(table);
        // A row outside menuArr gets an empty text.
        cell->labText->setText(indexPath.row >= 0 && indexPath.row < menuArr.size() ? menuArr.at(indexPath.row) : QString());
        cell->labText->setTextColor(initWithColor(QStringLiteral("#ECDDE2")));
        // Row 1 is the last, so it has no separator line beneath it.
        cell->lineView->setHidden(indexPath.row == 1);
        return cell;
    }
    // A form's own table gets a blank, see-through cell with no selection highlight.
    auto* cell = new kit::TableViewCell;
    cell->setBackgroundColor(Qt::transparent);
    cell->contentView()->setBackgroundColor(Qt::transparent);
    cell->setSelectionStyle(kit::TableViewCell::SelectionStyle::None);
    return cell;
}

void QVBaseCategoryViewController::didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath)
{
    if (!table || table->tag() != kMenuTableTag)
        return;
    // Held apart from menuV: the row's handling may open another menu.
    QPointer<RZPopMenu> menu = menuV;
    // Only rows 0 and 1 are forwarded. Without a baseDelegate, the menu simply closes.
    if (baseDelegate && indexPath.row >= 0 && indexPath.row < 2)
        baseDelegate->menuItemClick(indexPath.row);
    // If the row's handling destroyed this menu, the QPointer is null and nothing is closed.
    if (menu)
        menu->closeMenu(true);
}

void QVBaseCategoryViewController::setUpMenuArr(const QString& pinFlag)
{
    // A flag set to true gives [cancel-pin text, history]. A flag that is false or unset gives
    // [pin text, history].
    menuArr = {localizedString(defaults().boolForKey(pinFlag) ? QStringLiteral("cancelCommonlyUsed")
                                                              : QStringLiteral("configurationCommonlyUsed")),
               localizedString(QStringLiteral("historyRecord"))};
}

void QVBaseCategoryViewController::openHistory(const QString& historyKey)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    auto* history = new QVCategoryHIstoryViewController;
    // The key is set before the push, because the history screen reads it in its setUpUI.
    history->type = historyKey;
    navigation->pushViewController(history, true);
}

void QVBaseCategoryViewController::toggleCommonlyUsed(const QString& pinFlag, const QVariantMap& item)
{
    const QString commonlyUsed = localizedString(kCommonlyUsedTitleKey);
    // The flag is set, so this call unpins.
    if (defaults().boolForKey(pinFlag)) {
        defaults().setBool(false, pinFlag);
        showToast(localizedString(QStringLiteral("haveCanceledCommonlyUsed")));
        menuArr = {localizedString(QStringLiteral("configurationCommonlyUsed")), localizedString(QStringLiteral("historyRecord"))};

        std::optional<QVariantList> list = storedToolList();
        // With no stored list there is nothing to remove from, so the defaults are stored as they
        // are.
        if (!list) {
            storeDefaultToolList(models);
            postInsertNormal();
            return;
        }
        QVariantMap first = list->first().toMap();
        if (first.value(QStringLiteral("type")).toString() == commonlyUsed) {
            QVariantList items = first.value(QStringLiteral("category")).toList();
            // Unpinning the only pinned tool removes the whole stored list, which is the same
            // state as before any pin.
            if (items.size() == 1) {
                defaults().removeObjectForKey(kCategoryListKey);
                postInsertNormal();
                return;
            }
            // A tool is found by its "des" matching this form's title. Only the first match is
            // removed.
            const QString name = title();
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items.at(i).toMap().value(QStringLiteral("des")).toString() == name) {
                    items.removeAt(i);
                    break;
                }
            }
            first.insert(QStringLiteral("category"), items);
            (*list)[0] = first;
        }
        // If the first entry is not the commonly-used section, the list is written back unchanged.
        defaults().setObject(*list, kCategoryListKey);
        postInsertNormal();
        return;
    }

    menuArr = {localizedString(QStringLiteral("cancelCommonlyUsed")), localizedString(QStringLiteral("historyRecord"))};
    std::optional<QVariantList> list = storedToolList();
    if (!list) {
        // Store the default list, then pin into it.
        storeDefaultToolList(models);
        // The recursive call finds the flag still false and a list now stored, so it pins once. If
        // storing failed, the check stops endless recursion.
        if (storedToolList())
            toggleCommonlyUsed(pinFlag, item);
        return;
    }
    QVariantMap first = list->first().toMap();
    // No pinned section yet: a new one holding only this item goes to the front.
    if (first.value(QStringLiteral("type")).toString() != commonlyUsed) {
        list->prepend(QVariantMap{{QStringLiteral("type"), commonlyUsed}, {QStringLiteral("category"), QVariantList{item}}});
    } else {
        QVariantList items = first.value(QStringLiteral("category")).toList();
        // The newest pinned tool comes first.
        items.prepend(item);
        first.insert(QStringLiteral("category"), items);
        (*list)[0] = first;
    }
    // The list is written before the flag is set, and both are written before the notification
    // goes out.
    defaults().setObject(*list, kCategoryListKey);
    defaults().setBool(true, pinFlag);
    showToast(localizedString(QStringLiteral("haveConfigurationCommonlyUsed")));
    postInsertNormal();
}
