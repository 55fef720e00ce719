#pragma once
#include "app/QVBaseViewController.h"
#include "model/QVChatModel.h"

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <QPointer>
#include <functional>

namespace kit {
class TableView;
} // namespace kit

// The stored results of one writing tool, oldest first: a row opens the result in full, the
// clear button at the right of the bar empties the whole history at once.
class QVCategoryHIstoryViewController : public QVBaseViewController,
                                        private kit::TableViewDataSource,
                                        private kit::TableViewDelegate {
    Q_OBJECT
public:
    explicit QVCategoryHIstoryViewController(QObject* parent = nullptr);
    ~QVCategoryHIstoryViewController() override;

    QPointer<kit::TableView> chatTabV;
    QVChatModels models;
    // The history key, set by the opener before the push.
    QString type;
    // Runs at every disappearance of the list.
    std::function<void()> haveExistVC;

    // Writes an empty history under `type` and empties the list.
    void cleanClick();

protected:
    void setUpUI() override;
    void viewDidDisappear(bool animated) override;

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
};
