#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/PagingListContainer.h"

// What the home page's help and discussion pages and the library page share: a plain light page
// that serves as a page of a paging list container.
class QVPlainListPageViewController : public QVBaseMainViewController, public kit::PagingListContainerList {
    Q_OBJECT
public:
    explicit QVPlainListPageViewController(QObject* parent = nullptr);

    kit::View* listView() override { return view(); }

protected:
    void viewDidLoad() override;
};
