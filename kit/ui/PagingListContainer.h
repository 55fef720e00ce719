#pragma once
#include "kit/ui/ScrollView.h"

#include <QPointer>
#include <functional>
#include <map>

namespace kit {

class PagingListContainer;

// A page of a paging list container: it answers with the view to show.
class PagingListContainerList {
public:
    virtual ~PagingListContainerList() = default;
    virtual View* listView() = 0;
};

// Tells the container how many pages there are and makes each when it first comes into sight.
// The data source owns the lists it makes.
class PagingListContainerDataSource {
public:
    virtual ~PagingListContainerDataSource() = default;
    virtual int numberOfListsInListContainerView(PagingListContainer* container) = 0;
    virtual PagingListContainerList* initListForIndex(PagingListContainer* container, int index) = 0;
};

// Pages side by side, each as wide and high as the container; scrolls horizontally and settles on
// whole pages. A page is made the first time it comes into sight and kept afterwards.
class PagingListContainer : public ScrollView {
    Q_OBJECT
public:
    explicit PagingListContainer(PagingListContainerDataSource* dataSource, View* parent = nullptr);
    ~PagingListContainer() override;

    // Forgets the pages made so far and asks the data source again.
    void reloadData();
    [[nodiscard]] int numberOfLists() const { return count; }
    [[nodiscard]] int currentIndex() const { return current; }
    // The page at index once it has been made, null before.
    [[nodiscard]] PagingListContainerList* listAtIndex(int index) const;
    void scrollToIndex(int index, bool animated);

    // Runs when the container has settled on another page (a drag, a wheel, scrollToIndex).
    std::function<void(int index)> pageDidChange;

protected:
    void layoutSubviews() override;
    void contentOffsetDidChange() override;

private:
    void loadListsInSight();
    void loadList(int index);
    void placeList(int index);

    PagingListContainerDataSource* source = nullptr;
    int count = 0;
    int current = 0;
    bool loadedOnce = false;
    std::map<int, PagingListContainerList*> lists;
    std::map<int, QPointer<View>> listViews;
};

} // namespace kit
