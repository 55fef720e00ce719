#pragma once
#include "app/QVBaseViewController.h"

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <QPointer>
#include <QStringList>
#include <functional>

namespace kit {
class Button;
class TableView;
} // namespace kit

// Eight example questions; the one the user taps goes to moreDemoBlock and the screen closes.
// Nothing in the application presents it yet; an owner would present it inside a navigation
// controller.
class QVMoreDemoViewController : public QVBaseViewController,
                                 private kit::TableViewDataSource,
                                 private kit::TableViewDelegate {
    Q_OBJECT
public:
    explicit QVMoreDemoViewController(QObject* parent = nullptr);
    ~QVMoreDemoViewController() override;

    kit::Button* navCloseButton = nullptr;
    kit::TableView* chatTabV = nullptr;
    std::function<void(const QString&)> moreDemoBlock;
    QStringList demos;

    void leftBarButtonItemClick();

protected:
    void setUpUI() override;

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

    std::vector<QPointer<kit::View>> ownedFields;
};
