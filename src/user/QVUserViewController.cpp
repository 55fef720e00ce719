/*
 * Runs the user tab: a table whose header shows the user number and whose six rows take localized
 * titles. rowTitles fills users once at construction. The Row enum gives each row's index, so its
 * order must match the key order; didSelectRowAtIndexPath dispatches on it to a review link, the
 * pushed feedback and about screens, a copy-the-contact alert, a share sheet or a timed cache
 * toast. viewDidLoad wires the table with this controller as data source and delegate, and
 * viewWillAppear runs the user check on every appearance.
 */
#include "user/QVUserViewController.h"

#include "app/QVOwnedViews.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVToast.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"
#include "user/QVAboutAPPViewController.h"
#include "user/QVFeedbackViewController.h"
#include "user/QVUserHeaderView.h"
#include "user/QVUserTableViewCell.h"

#include "kit/core/Bundle.h"
#include "kit/core/Dispatch.h"
#include "kit/ui/ActivityViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pasteboard.h"
#include "kit/ui/TableView.h"

namespace {

// Seconds the busy overlay stays up before the success toast.
constexpr double kClearCacheSeconds = 0.4;

enum Row { Review, Feedback, Service, Share, ClearCache, About };

QStringList rowTitles()
{
    QStringList titles;
    for (const char* key : {"chatUserPinglun", "chatUserFeedback", "chatUserService", "chatUserShare",
                            "chatUserClearCache", "chatUserAboutAPP"})
        titles << localizedString(QLatin1String(key));
    return titles;
}

} // namespace

const QString QVUserViewController::kServiceContact = QStringLiteral("talqo_service");

QVUserViewController::QVUserViewController()
    : tableV(new kit::TableView)
    , headV(new QVUserHeaderView(
          {0, 0, kScreenWidth(), statusBarHeight() + 44 + (kScreenWidth() - 40) / 345 * 98 + 10}))
    , users(rowTitles())
    , ownedFields{tableV, headV}
{
}

QVUserViewController::~QVUserViewController()
{
    releaseOwnedViews(ownedFields);
}

void QVUserViewController::viewDidLoad()
{
    QVBaseMainViewController::viewDidLoad();
    setUpNavigationBar();
    titleImgV->setViewHidden(true);

    // The table stops above the bottom safe area plus 49 points.
    tableV->setFrame({0, 0, kScreenWidth(), kScreenHeight() - (bottomSafeAreaInset() + 49)});
    tableV->setShowsVerticalScrollIndicator(false);
    tableV->setBackgroundColor(Qt::transparent);
    tableV->setSeparatorStyle(kit::TableView::SeparatorStyle::None);
    view()->addSubview(tableV);

    tableV->setDataSource(this);
    tableV->setDelegate(this);
    tableV->setTableFooterView(new kit::View);
    tableV->setTableHeaderView(headV);
    // Reloaded last, after data source, delegate and header are in place.
    tableV->reloadData();
}

void QVUserViewController::viewWillAppear(bool animated)
{
    QVBaseMainViewController::viewWillAppear(animated);
    QVUserInfo::checkUserInfo(QVUserInfo::Migration::OnlySuccessCode);
}

int QVUserViewController::numberOfRowsInSection(kit::TableView*, int) { return int(users.size()); }

kit::TableViewCell* QVUserViewController::cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path)
{
    auto* cell = QVUserTableViewCell::cell(table);
    // QStringList::value gives an empty string for a row outside the list rather than failing.
    if (cell->label)
        cell->label->setText(users.value(path.row));
    return cell;
}

// Every row is 60 points, which the card layout of QVUserTableViewCell splits into the card and
// 6-point gaps above and below.
std::optional<double> QVUserViewController::heightForRowAtIndexPath(kit::TableView*, kit::IndexPath) { return 60; }

void QVUserViewController::didSelectRowAtIndexPath(kit::TableView*, kit::IndexPath path)
{
    switch (path.row) {
    case Review: openReview(); break;
    case Feedback: pushFeedback(); break;
    case Service: showServiceAlert(); break;
    case Share: showShareSheet(); break;
    case ClearCache: clearCache(); break;
    case About: pushAbout(); break;
    // Rows past About do nothing.
    default: break;
    }
}

void QVUserViewController::openReview()
{
    // Parsed strictly. If the platform cannot open the URL nothing happens, and the result of
    // opening is ignored.
    const QUrl url(QVUrl::appStoreReviewUrl(), QUrl::StrictMode);
    auto& application = kit::Application::shared();
    if (application.canOpenURL(url))
        application.openURL(url, [](bool) {});
}

void QVUserViewController::pushFeedback()
{
    if (auto* navigation = navigationController())
        navigation->pushViewController(new QVFeedbackViewController, true);
}

void QVUserViewController::showServiceAlert()
{
    auto* alert = new kit::AlertController(localizedString(QStringLiteral("chatUserServiceEmail")), kServiceContact,
                                           kit::AlertController::Style::Alert);
    alert->addAction({localizedString(QStringLiteral("chatTextCancel")), kit::AlertAction::Style::Cancel});
    // The copy action uses the static contact, so the lambda needs no capture of the controller.
    alert->addAction({localizedString(QStringLiteral("mavroCopyTitle")), kit::AlertAction::Style::Destructive,
                      [](const kit::AlertAction&) {
                          kit::Pasteboard::general().setString(kServiceContact);
                          showToast(localizedString(QStringLiteral("chatLanguageCopied")));
                      }});
    alert->presentFrom(view(), true);
}

void QVUserViewController::showShareSheet()
{
    auto* sheet = new kit::ActivityViewController({kit::Image::named(QStringLiteral("logo")),
                                                   QUrl(QVUrl::appStoreUrl(), QUrl::StrictMode),
                                                   kit::Bundle::mainBundle().displayName()});
    sheet->presentFrom(view(), true);
}

void QVUserViewController::clearCache()
{
    // Nothing is deleted: the row only tells the user it is done.
    showBusyOverlay();
    // The lambda captures nothing, so the overlay is hidden and the toast shown even if this
    // controller is gone by then.
    kit::Dispatch::mainAfter(kClearCacheSeconds, [] {
        hideCurrentOverlay();
        showToast(localizedString(QStringLiteral("chatUserClearCacheSuccess")));
    });
}

void QVUserViewController::pushAbout()
{
    if (auto* navigation = navigationController())
        navigation->pushViewController(new QVAboutAPPViewController, true);
}
