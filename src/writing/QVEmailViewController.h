#pragma once
#include "writing/QVTitleFieldViewController.h"

#include "kit/ui/TextView.h"

class QVTextView;

// The e-mail form: a recipient in one line and the subject (theme) in a text view.
class QVEmailViewController final : public QVTitleFieldViewController, private kit::TextViewDelegate {
    Q_OBJECT
public:
    explicit QVEmailViewController(QObject* parent = nullptr);
    ~QVEmailViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::Label* themeL = nullptr;
    kit::View* themeV = nullptr;
    QVTextView* themeInputTextV = nullptr;
    kit::Button* themeCleanBtn = nullptr;

    void cleanBtnClick() override;
    void themeCleanBtnClick();
    void viewTap() override;
    void textFieldDidChangeSelection(kit::TextField* field) override;
    void textViewDidChangeSelection(kit::TextView* view) override;

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::Never; }
    std::optional<QString> refusedInputKey() const override;
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Email); }
    bool menuEndsEditing() const override { return false; }

private:
    // Generate takes touches only while recipient and subject both hold a character.
    void followBothFields();
};
