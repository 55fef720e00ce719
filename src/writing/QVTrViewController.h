/*
 * Declares the translator form built on QVFormRoadViewController: it sets up its own views,
 * overrides the base's hooks for locking controls, the prompt, the history title and the tool
 * entry, and takes text-selection changes as a private kit::TextViewDelegate. The chosen target is
 * kept in languageStr_zh, and chooseLanguage receives the text and index of the drop-down row
 * picked.
 */
#pragma once
#include "writing/QVFormRoadViewController.h"

#include "kit/ui/TextView.h"

class QVArticleView;
class QVTextView;

// The translation form: a text and one of eight target languages from a drop-down.
class QVTrViewController final : public QVFormRoadViewController, private kit::TextViewDelegate {
    Q_OBJECT
public:
    explicit QVTrViewController(QObject* parent = nullptr);
    ~QVTrViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::View* normalV = nullptr;
    QVTextView* inputTextV = nullptr;
    kit::Button* cleanBtn = nullptr;
    kit::Label* languageL = nullptr;
    kit::View* articleV = nullptr;
    kit::Button* chooseBtn = nullptr;
    kit::ImageView* arrowImgV = nullptr;
    QVArticleView* articleChooseV = nullptr;
    const QStringList articles;
    // Chinese name of the chosen target language; it holds 英语 until a row is picked.
    QString languageStr_zh = QStringLiteral("英语");

    // The Chinese names of the target languages, by row of the drop-down.
    [[nodiscard]] static const QStringList& languageNames();

    void cleanBtnClick();
    void articleVTap();
    void chooseLanguage(const QString& text, int index);
    void viewTap() override;
    void textViewDidChangeSelection(kit::TextView* view) override;

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::WhenBusy; }
    std::optional<QString> refusedInputKey() const override;
    void setFormControlsLocked(bool locked) override;
    QString historyTitle() const override;
    QString prompt() const override;
    // Looks up the Translator entry each time instead of holding a pointer to it.
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Translator); }
    bool menuEndsEditing() const override { return false; }
};
