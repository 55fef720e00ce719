#include "user/QVAgreeViewController.h"

#include "services/QVLayout.h"

#include "kit/ui/WebView.h"


QVAgreeViewController::QVAgreeViewController()
    : webView(new kit::WebView)
{
}

QVAgreeViewController::~QVAgreeViewController()
{
    // Never shown: the web view is still ours; once shown it goes with the view.
    if (webView && !webView->parentWidget())
        delete webView.data();
}

void QVAgreeViewController::setUpUI()
{
    view()->setBackgroundColor(Qt::black);
    webView->setFrame({0, 0, kScreenWidth(), kScreenHeight() - (statusBarHeight() + 44)});
    webView->setOpaque(false);
    webView->setBackgroundColor(Qt::white);
    const QUrl url(agree, QUrl::StrictMode);
    if (!agree.isEmpty() && url.isValid())
        webView->loadRequest({url, kTimeoutSeconds});
    view()->addSubview(webView);
}
