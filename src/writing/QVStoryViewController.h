/*
 * Declares the length-choice form. Its controls are public fields filled by setUpUI. Its protected
 * members are the road base's hooks. Unlike the free-text form, which ends editing after the
 * network test, generate ends editing first of all.
 */
#pragma once
#include "writing/QVFormRoadViewController.h"

class QVTextView;

// The length-choice form of four tools, picked by `type`: story (0), weekly or daily report (1),
// mood diary (2), social post (3). The catalog sets `type` and the title before the push.
class QVStoryViewController final : public QVFormRoadViewController, private kit::TextViewDelegate {
    Q_OBJECT
public:
    explicit QVStoryViewController(QObject* parent = nullptr);
    ~QVStoryViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::View* normalV = nullptr;
    QVTextView* inputTextV = nullptr;
    kit::Button* cleanBtn = nullptr;
    // The heading above the length buttons.
    kit::Label* lengthL = nullptr;
    kit::Button* briefBtn = nullptr;
    kit::Button* moderateBtn = nullptr;
    // Stays null for the report type, which has only two buttons.
    kit::Button* longerBtn = nullptr;
    // Title of the chosen button, as the user sees it.
    QString lengthStr;
    // Fixed word for the chosen length that prompt() puts into the request.
    QString lengthStr_zh;
    // Read by setUpUI, prompt and formTool; set it before the push.
    int type = 0;

    void cleanBtnClick();
    void briefBtnClickWithSender(kit::Button* sender);
    void moderateBtnClickWithSender(kit::Button* sender);
    void longerBtnClickWithSender(kit::Button* sender);
    void viewTap() override;
    void textViewDidChangeSelection(kit::TextView* view) override;

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::FirstOfAll; }
    std::optional<QString> refusedInputKey() const override;
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    // Looks up the Story tool with this type; toolForForm returns null when no row matches.
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Story, type); }
    bool menuEndsEditing() const override { return true; }

private:
    void chooseLength(kit::Button* sender, const QString& word);
};
