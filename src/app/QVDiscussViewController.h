#pragma once
#include "app/QVPlainListPageViewController.h"

// The home page's discussion page: a plain light page for now.
class QVDiscussViewController : public QVPlainListPageViewController {
    Q_OBJECT
public:
    using QVPlainListPageViewController::QVPlainListPageViewController;
};
