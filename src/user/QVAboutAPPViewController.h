#pragma once
#include "app/QVBaseViewController.h"

#include "kit/net/HttpReply.h"

#include <QPointer>

#include <optional>

namespace kit {
class ImageView;
class Label;
class View;
} // namespace kit

// The about screen: the application's picture, name and version, the user number (a tap copies
// it), the filing number kept by the user-record back end, and two rows that open the privacy
// policy and the user agreement in an agreement page.
class QVAboutAPPViewController final : public QVBaseViewController {
    Q_OBJECT
public:
    QVAboutAPPViewController();

    QPointer<kit::Label> yinsiL;
    QPointer<kit::Label> yonghuL;
    QPointer<kit::View> yinsiV;
    QPointer<kit::View> yonghuV;
    QPointer<kit::Label> versionL;
    QPointer<kit::Label> appNameL;
    QPointer<kit::ImageView> logoImgV;
    QPointer<kit::Label> NumberL;
    QPointer<kit::Label> label;

    void labelTap();
    void view1Tap();
    void view2Tap();
    void pushAgreement(const QString& titleKey, const QString& link);
    void handleApplyInfoReply(const std::optional<QByteArray>& data, bool success);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // The screen's interface: where each outlet sits and what it shows before set-up.
    void loadInterface();
};
