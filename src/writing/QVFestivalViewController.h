/*
 * Declares the festival greeting form. It takes its tool from the Festival form entry and leaves
 * the keyboard up both on Generate and on menu use.
 */
#pragma once
#include "writing/QVTitleFieldViewController.h"

// The festival greeting form: a festival name or keywords in one line.
class QVFestivalViewController final : public QVTitleFieldViewController {
    Q_OBJECT
public:
    explicit QVFestivalViewController(QObject* parent = nullptr);
    ~QVFestivalViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;

    void cleanBtnClick() override;

protected:
    void setUpUI() override;
    // With `Never`, none of the three `endEditingIf` checks in `createBtnClick` calls `viewTap`.
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::Never; }
    std::optional<QString> refusedInputKey() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Festival); }
    // False means `menuItemClick` runs without calling `viewTap` first.
    bool menuEndsEditing() const override { return false; }
};
