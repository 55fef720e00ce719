#pragma once
#include "writing/QVFormRoadViewController.h"

#include "kit/ui/TextView.h"

class QVTextView;

// The free-text form of ten tools, picked by `type` (0 to 9): general writing, thesis, summary,
// poem, reply to the leader, title generation, dream analysis, worry relief, tarot, praise. The
// catalog sets `type` and the title before the push. Tarot (8) has texts but no prompt, history
// or catalog item: its form shows and edits, and its generate and menu rows only end editing.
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

    // What a type is: its key prefix, the fixed words before the input (none for tarot, empty
    // for general writing), its history key and pin flag, and its catalog place (0-0: none).
    struct Tool {
        const char* prefix;
        std::optional<QString> lead;
        const char* historyKey; // empty: none
        const char* pinFlag;
        int section;
        int item;
    };
    [[nodiscard]] static const Tool& tool(int type);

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
    std::optional<QString> historyKey() const override;
    QString pinFlagKey() const override;
    std::optional<QVariantMap> toolItem() const override;
    bool menuEndsEditing() const override { return true; }
};
