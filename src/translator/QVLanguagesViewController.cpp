/*
 * Lists one side's language records in a plain table and answers the table's data source and
 * delegate calls. setUpUI builds the table, makes this controller its data source and delegate,
 * and adds a close button. Each row is a pooled QVLanguagesTableViewCell given the record at its
 * index. A tap either refuses the other side's language with a toast, or marks the picked record,
 * reloads, hands the list to moreDemoBlock and dismisses.
 */
#include "translator/QVLanguagesViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVPresentedScreen.h"
#include "services/QVToast.h"
#include "translator/QVLanguagesTableViewCell.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

// tableGuard watches the same table, so the destructor can tell whether it still exists.
QVLanguagesViewController::QVLanguagesViewController(QObject* parent)
    : QVBaseViewController(parent)
    , chatTabV(new kit::TableView)
    , tableGuard(chatTabV)
{
}

QVLanguagesViewController::~QVLanguagesViewController()
{
    // Detaching first means the table never calls back into a controller being destroyed. The
    // table is deleted here only when no view holds it, as when setUpUI never ran.
    if (tableGuard) {
        tableGuard->setDataSource(nullptr);
        tableGuard->setDelegate(nullptr);
        if (!tableGuard->parentWidget())
            delete tableGuard.data();
    }
}

void QVLanguagesViewController::setUpUI()
{
    view()->setBackgroundColor(Qt::black);
    setTitle(localizedString(QStringLiteral("chatLanguages")));

    // Leaves out the status bar and a 44-point navigation bar.
    chatTabV->setFrame({0, 0, kScreenWidth(), kScreenHeight() - (statusBarHeight() + 44)});
    chatTabV->setBackgroundColor(darkBackgroundColor());
    chatTabV->setTableFooterView(new kit::View);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    chatTabV->setEstimatedRowHeight(kRowHeight);
    // Automatic height is requested, but heightForRowAtIndexPath still answers kRowHeight for
    // every row.
    chatTabV->setRowHeight(kit::TableView::automaticDimension);
    view()->addSubview(chatTabV);

    // A press after the controller is gone finds the pointer null and does nothing.
    QPointer<QVLanguagesViewController> self(this);
    addCloseButton(this, [self] {
        if (self)
            self->leftBarButtonItemClick();
    });
}

void QVLanguagesViewController::leftBarButtonItemClick()
{
    dismissPresentedScreen(this);
}

int QVLanguagesViewController::numberOfRowsInSection(kit::TableView*, int) { return int(models.size()); }

std::optional<double> QVLanguagesViewController::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath)
{
    return kRowHeight;
}

kit::TableViewCell* QVLanguagesViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    auto* cell = QVLanguagesTableViewCell::cell(table);
    // A row outside `models` gets the pooled cell as it is, with no model applied.
    if (path.row >= 0 && path.row < int(models.size())) {
        cell->model = models[std::size_t(path.row)];
        cell->applyModel();
    }
    return cell;
}

void QVLanguagesViewController::didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    if (path.row < 0 || path.row >= int(models.size()))
        return;
    const std::shared_ptr<QVChatModel> picked = models[std::size_t(path.row)];
    // The picked name is compared with the other side's current language, so a pair can never be
    // one language twice. isLanguage picks which message is shown.
    if (picked->language == language) {
        showToast(localizedString(isLanguage ? QStringLiteral("chatLanguagesDes") : QStringLiteral("chatLanguagesEnDes")));
        return;
    }
    // Marks go by languageApple, so picking "ja-JP" marks only the records with that code and
    // unmarks the rest. These are the caller's shared records, not copies.
    for (const auto& record : models)
        record->isLanguage = record->languageApple == picked->languageApple;
    chatTabV->reloadData();
    // The block may close or replace this screen; keep what is needed first.
    QPointer<QVLanguagesViewController> self(this);
    if (moreDemoBlock)
        moreDemoBlock(models, picked->language);
    // Dismisses only if the block left this controller alive.
    if (self) {
        if (kit::NavigationController* navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
    }
}
