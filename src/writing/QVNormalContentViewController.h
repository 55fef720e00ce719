#pragma once
#include "writing/QVFormRoadViewController.h"

#include "kit/ui/TextView.h"

class QVTextView;

// The free-text form of ten tools, picked by `type` (0 to 9): general writing, thesis, summary,
// poem, reply to the leader, title generation, dream analysis, worry relief, tarot, praise. The
// catalog sets `type` and the title before the push. Tarot (8) has texts but no prompt, history
// or catalog item: its form shows and edits, its generate does nothing and its menu rows only end
// editing.
class QVNormalContentViewController final : public QVFormRoadViewController, private kit::TextViewDelegate {
    Q_OBJECT
public:
    explicit QVNormalContentViewController(QObject* parent = nullptr);
    ~QVNormalContentViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::View* normalV = nullptr;
    QVTextView* inputTextV = nullptr;
    kit::Button* cleanBtn = nullptr;
    int type = 0;

    // The key prefix of a type's texts (its picture, heading, example and placeholder).
    [[nodiscard]] static QString keyPrefix(int type);
    // The fixed words before the input: empty for general writing, none for tarot (and for a
    // type outside 0 to 9).
    [[nodiscard]] static std::optional<QString> promptLead(int type);

    void cleanBtnClick();
    void viewTap() override;
    void textViewDidChangeSelection(kit::TextView* view) override;

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::AfterNetworkTest; }
    std::optional<QString> refusedInputKey() const override;
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Normal, type); }
    bool menuEndsEditing() const override { return true; }
};
