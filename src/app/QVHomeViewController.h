#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/PagingListContainer.h"
#include "kit/ui/SegmentedView.h"

#include <memory>

namespace kit {
class SegmentedTitleDataSource;
} // namespace kit

// A home page with a segmented title bar over three paging list pages: the toolbox, help and
// discussion. Nothing in the application opens it yet.
class QVHomeViewController : public QVBaseMainViewController,
                             private kit::SegmentedViewDelegate,
                             private kit::PagingListContainerDataSource {
    Q_OBJECT
public:
    explicit QVHomeViewController(QObject* parent = nullptr);
    ~QVHomeViewController() override;

    kit::SegmentedView* homeTouchV = nullptr;
    std::shared_ptr<kit::SegmentedTitleDataSource> homeTouchSource;
    std::shared_ptr<kit::SegmentedTitleDataSource> homeTitleSource;
    // Made on first use.
    kit::PagingListContainer* homeSuperV();

protected:
    void viewDidLoad() override;

private:
    int numberOfListsInListContainerView(kit::PagingListContainer* container) override;
    kit::PagingListContainerList* initListForIndex(kit::PagingListContainer* container, int index) override;
    void layoutPage();

    kit::PagingListContainer* listContainer = nullptr;
};
