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

// The translator's language picker: the eight languages of one side, the current one marked.
// A pick marks it in `models` (the translator's own records), hands the list and the name to
// moreDemoBlock and closes; the other side's language is refused with a toast.
class QVLanguagesViewController : public QVBaseViewController,
                                  private kit::TableViewDataSource,
                                  private kit::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 60;

    explicit QVLanguagesViewController(QObject* parent = nullptr);
    ~QVLanguagesViewController() override;

    kit::TableView* chatTabV = nullptr;
    std::function<void(const QVChatModels& models, const QString& language)> moreDemoBlock;
    QVChatModels models;
    // The other side's current language.
    QString language;
    // Choosing the target (true) or the source (false).
    bool isLanguage = false;

    void leftBarButtonItemClick();

protected:
    void setUpUI() override;

private:
    int numberOfRowsInSection(kit::TableView* table, int section) override;
    kit::TableViewCell* cellForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;
    void didSelectRowAtIndexPath(kit::TableView* table, kit::IndexPath path) override;

    QPointer<kit::TableView> tableGuard;
};
