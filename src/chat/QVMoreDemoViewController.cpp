/*
 * Builds a screen that lists localized example questions in a table. The constructor resolves the
 * keys into `demos`. `setUpUI` wires the table to this controller as its data source and delegate,
 * and adds a close button. A tapped row's text goes to `moreDemoBlock`, and then the navigation
 * controller is dismissed. The destructor releases the button and table listed in `ownedFields`.
 */
#include "chat/QVMoreDemoViewController.h"

#include "app/QVOwnedViews.h"
#include "chat/QVMoreDemoTableViewCell.h"
#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVPresentedScreen.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

namespace {
// The order of these keys is the order of the rows.
const char* const kExampleKeys[] = {"mavroExample1", "mavroExample2", "mavroExample3", "mavroExample4",
                                    "mavroExample5", "mavroExample6", "mavroExample7", "mavroExample8"};
} // namespace

QVMoreDemoViewController::QVMoreDemoViewController(QObject* parent)
    : QVBaseViewController(parent)
    , navCloseButton(new kit::Button)
    , chatTabV(new kit::TableView)
    , ownedFields{navCloseButton, chatTabV}
{
    // Each text is looked up once, in the language configured when the controller is built.
    for (const char* key : kExampleKeys)
        demos << localizedString(QString::fromLatin1(key));
}

QVMoreDemoViewController::~QVMoreDemoViewController()
{
    releaseOwnedViews(ownedFields);
}

void QVMoreDemoViewController::setUpUI()
{
    view()->setBackgroundColor(Qt::black);
    setTitle(localizedString(QStringLiteral("mavroExample")));

    // The table spans the full width, and its height is the screen height less the status bar and
    // 44 points; with no window scene only the 44 are taken off.
    chatTabV->setFrame({0, 0, kScreenWidth(), kScreenHeight() - (statusBarHeight() + 44)});
    chatTabV->setBackgroundColor(initWithColor(QStringLiteral("#1D2636")));
    chatTabV->setTableFooterView(new kit::View);
    chatTabV->setDataSource(this);
    chatTabV->setDelegate(this);
    chatTabV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    chatTabV->setShowsVerticalScrollIndicator(false);
    // Row heights come from the cells; 60 is only the estimate given to the table.
    chatTabV->setEstimatedRowHeight(60);
    chatTabV->setRowHeight(kit::TableView::automaticDimension);
    view()->addSubview(chatTabV);

    // The guarded pointer lets the close action do nothing if it fires after this controller is
    // gone.
    QPointer<QVMoreDemoViewController> self(this);
    addCloseButton(this, [self] {
        if (self)
            self->leftBarButtonItemClick();
    });
}

// Inside its navigation controller the screen closes what was presented: the navigation controller.
void QVMoreDemoViewController::leftBarButtonItemClick()
{
    dismissPresentedScreen(this);
}

int QVMoreDemoViewController::numberOfRowsInSection(kit::TableView*, int)
{
    return int(demos.size());
}

kit::TableViewCell* QVMoreDemoViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    auto* cell = QVMoreDemoTableViewCell::cell(table);
    // `QList::value` gives an empty string for a row outside `demos` instead of failing.
    cell->demoStr = demos.value(path.row);
    if (cell->demoLabel)
        cell->demoLabel->setText(cell->demoStr);
    return cell;
}

void QVMoreDemoViewController::didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    // A row outside `demos` is ignored, so `at` below stays in range.
    if (path.row < 0 || path.row >= demos.size())
        return;
    // The block may close or replace this screen; keep what is needed first.
    QPointer<QVMoreDemoViewController> self(this);
    if (moreDemoBlock)
        moreDemoBlock(demos.at(path.row));
    // If the block destroyed this controller, the dismissal is skipped; without a navigation
    // controller nothing is dismissed.
    if (self) {
        if (kit::NavigationController* navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
    }
}
