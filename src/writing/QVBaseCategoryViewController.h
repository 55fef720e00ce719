#pragma once
#include "writing/QVBaseCategoryViewControllerDelegate.h"

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/ViewController.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class RZPopMenu;

// Base of the writing forms: a black screen with a "more" button at the right of the navigation
// bar. The button opens a two-row menu (pin or unpin the tool, its history) whose chosen row goes
// to baseDelegate. The base also answers a form's own full-screen table, which it gives one empty
// row, so a form that makes itself its table's data source needs no rows of its own.
class QVBaseCategoryViewController : public kit::ViewController,
                                     public kit::TableViewDataSource,
                                     public kit::TableViewDelegate {
    Q_OBJECT
public:
    explicit QVBaseCategoryViewController(QObject* parent = nullptr);
    ~QVBaseCategoryViewController() override;

    // The menu shown last; it frees itself once closed.
    QPointer<RZPopMenu> menuV;
    // The menu's two row titles.
    QStringList menuArr;
    // Not owned: the form itself, set in its setUpUI.
    QVBaseCategoryViewControllerDelegate* baseDelegate = nullptr;
    // The default tool list of the interface language, built when the view loads.
    QVariantList models;

    // Opens the menu below the "more" button.
    void moreClick();

    // Menu row 0 of every form: pins the tool to the commonly-used section, or unpins it, keeping
    // menuArr, the flag and "categoryList" together, then posts "insertNormal" (synchronous, so the
    // catalog is rebuilt before this returns). `item` is the tool's {"image", "img", "des"}.
    void toggleCommonlyUsed(const QString& pinFlag, const QVariantMap& item);
    // Menu row 1 of every form: pushes the history list of the key (nothing without a navigation
    // controller).
    void openHistory(const QString& historyKey);
    // menuArr for the tool's pin flag as it is now: [pin or unpin, history].
    void setUpMenuArr(const QString& pinFlag);

    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath indexPath) override;

    // The menu's table carries this tag.
    static constexpr int kMenuTableTag = 100;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Black background and the "more" button. Every form overrides it and calls it first.
    virtual void setUpUI();
};
