#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/PagingListContainer.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <QPointer>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class TableView;
class View;
} // namespace kit
class QVToolBoxModel;

// The toolbox tab's root: the role-prompt catalog of the interface language in two columns,
// categories on the left and the selected category's entries on the right. Choosing an entry
// pushes a toolbox chat prepared with the entry's prompt, greeting, conversation key and title.
class QVToolboxViewController : public QVBaseMainViewController,
                                public kit::PagingListContainerList,
                                private kit::TableViewDataSource,
                                private kit::TableViewDelegate {
    Q_OBJECT
public:
    explicit QVToolboxViewController(QObject* parent = nullptr);
    ~QVToolboxViewController() override;

    // The page the home page's list container shows.
    [[nodiscard]] kit::View* listView() override;

    kit::TableView* leftTableV = nullptr;
    kit::View* leftRightV = nullptr;
    kit::TableView* rightTableV = nullptr;
    std::vector<std::shared_ptr<QVToolBoxModel>> models;
    std::vector<std::shared_ptr<QVToolBoxModel>> rightModels;
    std::optional<QVariantList> box;

protected:
    void viewDidLoad() override;
    virtual void loadCatalog();
    virtual void setUpUI();
    virtual void makeModels();

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

    void selectCategory(int row);
    void openEntry(int row);

    std::vector<QPointer<kit::View>> ownedFields;
};
