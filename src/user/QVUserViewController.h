#pragma once
#include "app/QVBaseMainViewController.h"

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <QPointer>
#include <QStringList>

namespace kit {
class TableView;
}
class QVUserHeaderView;

// The user centre, root of the fourth tab: the user number above six rows (review, feedback,
// customer service, share, clear cache, about). Each time it is shown it runs the user check,
// so a user without an identifier is registered.
class QVUserViewController final : public QVBaseMainViewController,
                                   private kit::TableViewDataSource,
                                   private kit::TableViewDelegate {
    Q_OBJECT
public:
    QVUserViewController();
    ~QVUserViewController() override;

    kit::TableView* tableV = nullptr;
    QVUserHeaderView* headV = nullptr;
    const QStringList users;

    // The customer-service contact shown in, and copied from, the service alert.
    static const QString kServiceContact;

    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

    void openReview();
    void pushFeedback();
    void showServiceAlert();
    void showShareSheet();
    void clearCache();
    void pushAbout();

    std::vector<QPointer<kit::View>> ownedFields;
};
