/*
 * Builds an about screen with a logo, the app's name and version, a tappable identifier line, two
 * rows that open agreement pages, and a filing number fetched from the server. loadView lays out
 * the views and viewDidLoad colours them, fills in their text and sends the request. The reply
 * lands in handleApplyInfoReply, which writes to NumberL. Steps after loadView check each view
 * pointer first, so a view that is gone is skipped rather than touched.
 */
#include "user/QVAboutAPPViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "services/QVNetworkRequest.h"
#include "services/QVUrl.h"
#include "services/QVUserInfo.h"
#include "services/QVUserReply.h"
#include "user/QVAgreeViewController.h"

#include "kit/core/Bundle.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pasteboard.h"

#include <QJsonObject>

QVAboutAPPViewController::QVAboutAPPViewController() = default;

void QVAboutAPPViewController::loadView()
{
    QVBaseViewController::loadView();
    loadInterface();
}

void QVAboutAPPViewController::loadInterface()
{
    const double W = kScreenWidth();
    // H is the screen height minus the status bar and a 44-point bar. For example, an 812-point
    // screen with a 44-point status bar gives 724, and with a 34-point bottom inset NumberL then
    // sits at y 650.
    const double H = kScreenHeight() - (statusBarHeight() + 44);
    kit::View* root = view();

    // Centres the 84-point logo: on a 375-point-wide screen its x is (375 - 84) / 2 = 145.5.
    logoImgV = new kit::ImageView(kit::Rect{(W - 84) / 2, 48, 84, 84}, root);
    logoImgV->setImage(kit::Image::named(QStringLiteral("logo")));

    appNameL = new kit::Label(kit::Rect{20, 146, W - 40, 26}, root);
    appNameL->setFont(kit::Font::systemFont(20, kit::Font::Weight::Semibold));
    appNameL->setTextAlignment(Qt::AlignHCenter);

    versionL = new kit::Label(kit::Rect{20, 176, W - 40, 20}, root);
    versionL->setFont(kit::Font::systemFont(14));
    versionL->setTextAlignment(Qt::AlignHCenter);

    label = new kit::Label(kit::Rect{20, 200, W - 40, 20}, root);
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(QColor(255, 255, 255, 128));
    label->setTextAlignment(Qt::AlignHCenter);

    // Each row is 56 high. The title stops 80 short of the right edge to leave room for the
    // 16-point arrow, and the 1-point separator fills the row's last point at y 55. That is why
    // rows placed at 256 and 312 stack with no gap.
    const auto row = [&](double y, QPointer<kit::View>& rowView, QPointer<kit::Label>& title) {
        rowView = new kit::View(kit::Rect{0, y, W, 56}, root);
        title = new kit::Label(kit::Rect{20, 0, W - 80, 56}, rowView);
        title->setFont(kit::Font::systemFont(16));
        auto* arrow = new kit::ImageView(kit::Rect{W - 20 - 16, 20, 16, 16}, rowView);
        arrow->setImage(kit::Image::named(QStringLiteral("wodejiantou")));
        arrow->setContentMode(kit::ImageView::ContentMode::ScaleAspectFit);
        auto* line = new kit::View(kit::Rect{20, 55, W - 40, 1}, rowView);
        line->setBackgroundColor(initWithColor(QStringLiteral("#2A2A2A")));
    };
    row(256, yinsiV, yinsiL);
    row(312, yonghuV, yonghuL);
    // The privacy row opens the privacy policy and the agreement row opens the user protocol, both
    // through pushAgreement.
    yinsiV->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { view1Tap(); }));
    yonghuV->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { view2Tap(); }));

    NumberL = new kit::Label(kit::Rect{20, H - bottomSafeAreaInset() - 40, W - 40, 20}, root);
    NumberL->setFont(kit::Font::systemFont(12));
    NumberL->setTextAlignment(Qt::AlignHCenter);
}

void QVAboutAPPViewController::viewDidLoad()
{
    QVBaseViewController::viewDidLoad();
    setTitle(localizedString(QStringLiteral("mineAboutAPPTitle")));
    if (logoImgV) {
        logoImgV->setClipsToBounds(true);
        logoImgV->setCornerRadius(8);
    }
    // A null entry in the initializer list is skipped, so a row that no longer exists is left
    // alone.
    for (kit::View* row : {yinsiV.data(), yonghuV.data()})
        if (row)
            row->setBackgroundColor(Qt::black);
    for (kit::Label* text : {appNameL.data(), yinsiL.data(), yonghuL.data()})
        if (text)
            text->setTextColor(paleTextColor());
    if (appNameL)
        appNameL->setText(kit::Bundle::mainBundle().displayName());
    if (yinsiL)
        yinsiL->setText(localizedString(QStringLiteral("mineAboutAPPPrivacy")));
    if (yonghuL)
        yonghuL->setText(localizedString(QStringLiteral("mineAboutAPPAgreement")));
    if (versionL) {
        versionL->setTextColor(initWithColor(QStringLiteral("999999")));
        versionL->setText(QStringLiteral("V ") + kit::Bundle::mainBundle().shortVersion());
    }
    if (NumberL)
        NumberL->setTextColor(initWithColor(QStringLiteral("999999")));
    // With no identifier the label stays blank but still gets its tap. labelTap reads the
    // identifier again and copies nothing when there is none.
    const std::optional<QString> identifier = QVUserInfo::shownIdentifier();
    if (label) {
        if (identifier)
            label->setText(QStringLiteral("No. ") + *identifier);
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { labelTap(); }));
    }

    // The reply may come after the screen is destroyed; the guarded pointer then turns null and
    // the reply is dropped.
    QPointer<QVAboutAPPViewController> self(this);
    QVNetworkRequest::postRequest(QVUrl::getApplyInfoUrl(), QMap<QString, QString>{{QStringLiteral("app_id"), QVUrl::appId()}},
                                  [self](const auto&, const auto&, const std::optional<QByteArray>& data, bool success) {
                                      if (self)
                                          self->handleApplyInfoReply(data, success);
                                  });
}

void QVAboutAPPViewController::handleApplyInfoReply(const std::optional<QByteArray>& data, bool success)
{
    if (!NumberL)
        return;
    const QVUserReply::Parsed reply = QVUserReply::read(data, success);
    // Only a reply parsed as an object can give a filing number. A failed or non-object reply, or
    // one without the number, clears the label to an empty string.
    const std::optional<QString> filing =
        reply.kind == QVUserReply::Kind::Object ? QVUserReply::filingNumber(reply.object) : std::nullopt;
    NumberL->setText(filing.value_or(QString()));
}

void QVAboutAPPViewController::labelTap()
{
    if (const std::optional<QString> identifier = QVUserInfo::shownIdentifier())
        kit::Pasteboard::general().setString(*identifier);
}

void QVAboutAPPViewController::view1Tap()
{
    pushAgreement(QStringLiteral("mineAboutAPPPrivacy"), QVUrl::privacyPolicyUrl());
}

void QVAboutAPPViewController::view2Tap()
{
    pushAgreement(QStringLiteral("mineAboutAPPAgreement"), QVUrl::userProtocolUrl());
}

void QVAboutAPPViewController::pushAgreement(const QString& titleKey, const QString& link)
{
    // Without a navigation controller nothing is pushed. Otherwise the new page gets the localized
    // title and the link in its agree field, and it is pushed animated.
    kit::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* page = new QVAgreeViewController;
    page->setTitle(localizedString(titleKey));
    page->agree = link;
    navigation->pushViewController(page, true);
}
