#pragma once
#include "app/QVBaseViewController.h"
#include "model/QVChatModel.h"

#include <memory>

namespace kit {
class ImageView;
class TableView;
} // namespace kit
class QVResultTextView;

// One stored result in full: the request under a question icon, a rule, then the generated
// text, all in the header of a table so a long text scrolls. Both texts can be selected and
// copied.
class QVHIstoryDetailViewController : public QVBaseViewController {
    Q_OBJECT
public:
    explicit QVHIstoryDetailViewController(QObject* parent = nullptr);
    ~QVHIstoryDetailViewController() override;

    kit::TableView* chatTabV = nullptr;
    kit::View* headV = nullptr;
    kit::ImageView* headImgV = nullptr;
    QVResultTextView* headTitleL = nullptr;
    kit::View* headLineView = nullptr;
    QVResultTextView* headContentL = nullptr;
    // Set by the opener before the push.
    std::shared_ptr<QVChatModel> model = std::make_shared<QVChatModel>();

protected:
    void setUpUI() override;

private:
    std::vector<QPointer<kit::View>> ownedFields;
};
