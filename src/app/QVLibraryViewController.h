#pragma once
#include "app/QVPlainListPageViewController.h"

// A library list page: a plain light page; its two columns are made but not placed yet.
class QVLibraryViewController : public QVPlainListPageViewController {
    Q_OBJECT
public:
    explicit QVLibraryViewController(QObject* parent = nullptr);
    ~QVLibraryViewController() override;

    kit::View* leftV = nullptr;
    kit::View* rightV = nullptr;
};
