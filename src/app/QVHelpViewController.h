#pragma once
#include "app/QVPlainListPageViewController.h"

// The home page's help page: a plain light page for now.
class QVHelpViewController : public QVPlainListPageViewController {
    Q_OBJECT
public:
    using QVPlainListPageViewController::QVPlainListPageViewController;
};
