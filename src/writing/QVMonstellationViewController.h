/*
 * Declares the constellation form on top of the form road. It supplies the hooks so a generation
 * never ends editing, never refuses input, locks only the two sign boxes and files under the
 * Constellation tool.
 */
#pragma once
#include "writing/QVFormRoadViewController.h"

class QVArticleView;

// The constellation matching form: the man's and the woman's signs, each from a drop-down of
// the twelve signs; no text input.
class QVMonstellationViewController final : public QVFormRoadViewController {
    Q_OBJECT
public:
    explicit QVMonstellationViewController(QObject* parent = nullptr);
    ~QVMonstellationViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::Label* maleLabel = nullptr;
    kit::View* maleView = nullptr;
    kit::Label* maleL = nullptr;
    kit::ImageView* maleImgV = nullptr;
    QVArticleView* maleChooseV = nullptr;
    kit::Label* femaleLabel = nullptr;
    kit::View* femaleView = nullptr;
    kit::Label* femaleL = nullptr;
    kit::ImageView* femaleImgV = nullptr;
    QVArticleView* femaleChooseV = nullptr;
    // The sign texts are filled once in the constructor, and both drop-downs list them.
    const QStringList articles;

    void maleViewTap();
    void femaleViewTap();
    // Nothing to edit.
    void viewTap() override {}

protected:
    void setUpUI() override;
    // There is no text input, so no keyboard needs closing.
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::Never; }
    // Both sides always show a sign, either the default or a picked one, so generate is never
    // refused.
    std::optional<QString> refusedInputKey() const override { return std::nullopt; }
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Constellation); }
    // The menu rows leave editing alone, since nothing is edited.
    bool menuEndsEditing() const override { return false; }

private:
    void chooseSign(kit::Label* label, QVArticleView* list, kit::View* box, kit::ImageView* arrow, const QString& text);
};
