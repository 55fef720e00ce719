#pragma once
#include "writing/QVFormRoadViewController.h"

#include "kit/ui/TextField.h"

// The festival greeting form: a festival name or keywords in one line.
class QVFestivalViewController final : public QVFormRoadViewController, private kit::TextFieldDelegate {
    Q_OBJECT
public:
    explicit QVFestivalViewController(QObject* parent = nullptr);
    ~QVFestivalViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::View* normalV = nullptr;
    kit::TextField* titleTF = nullptr;
    kit::Button* cleanBtn = nullptr;

    void cleanBtnClick();
    void viewTap() override;
    void textFieldDidChangeSelection(kit::TextField* field) override;

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::Never; }
    std::optional<QString> refusedInputKey() const override;
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Festival); }
    bool menuEndsEditing() const override { return false; }
};
