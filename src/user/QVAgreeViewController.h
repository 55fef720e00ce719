#pragma once
#include "app/QVBaseViewController.h"

#include <QPointer>
#include <QString>

namespace kit {
class WebView;
}

// An agreement page: one web page in a web view under the navigation bar. Its creator sets the
// title and the page's address (`agree`) before pushing it; the page loads once, when the view
// is built. An address that does not parse loads nothing and leaves a white page.
class QVAgreeViewController final : public QVBaseViewController {
    Q_OBJECT
public:
    static constexpr double kTimeoutSeconds = 60;

    QVAgreeViewController();
    ~QVAgreeViewController() override;

    QPointer<kit::WebView> webView;
    QString agree;

protected:
    void setUpUI() override;
};
