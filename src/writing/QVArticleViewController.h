/*
 * Declares the essay form: a title field plus essay type, school level and length. Each choice is
 * kept as the text on screen and, in the _zh fields, as the word sent in the prompt. The _zh
 * defaults agree with what setUpUI first shows: kTypes' second entry, the junior button and the
 * middle length button.
 */
#pragma once
#include "writing/QVTitleFieldViewController.h"

class QVArticleView;

// The essay form: a title, the essay type from a drop-down, the school level and the length.
class QVArticleViewController final : public QVTitleFieldViewController {
    Q_OBJECT
public:
    explicit QVArticleViewController(QObject* parent = nullptr);
    ~QVArticleViewController() override;

    kit::ImageView* topImgV = nullptr;
    kit::Label* titleL = nullptr;
    kit::Label* articleL = nullptr;
    kit::View* articleV = nullptr;
    kit::Button* chooseBtn = nullptr;
    kit::ImageView* arrowImgV = nullptr;
    QVArticleView* articleChooseV = nullptr;
    // The drop-down's row texts, in kTypes order. Row i pairs with kTypes[i]'s prompt word.
    QStringList articles;
    QString articleType_zh = QStringLiteral("描写文");
    kit::Label* schoolL = nullptr;
    kit::Button* primaryBtn = nullptr;
    kit::Button* juniorBtn = nullptr;
    kit::Button* highBtn = nullptr;
    QString schoolStr;
    QString schoolStr_zh = QStringLiteral("初中");
    kit::Label* lengthL = nullptr;
    kit::Button* briefBtn = nullptr;
    kit::Button* moderateBtn = nullptr;
    kit::Button* longerBtn = nullptr;
    QString lengthStr;
    QString lengthStr_zh = QStringLiteral("适中");

    void cleanBtnClick() override;
    void articleVTap();
    void chooseArticleType(const QString& text, int index);
    void primaryBtnClickWithSender(kit::Button* sender);
    void juniorBtnClickWithSender(kit::Button* sender);
    void highBtnClickWithSender(kit::Button* sender);
    void briefBtnClickWithSender(kit::Button* sender);
    void moderateBtnClickWithSender(kit::Button* sender);
    void longerBtnClickWithSender(kit::Button* sender);

protected:
    void setUpUI() override;
    GenerateEndsEditing generateEndsEditing() const override { return GenerateEndsEditing::Never; }
    std::optional<QString> refusedInputKey() const override;
    QString prompt() const override;
    const QVToolItem* formTool() const override { return toolForForm(QVToolForm::Article); }
    bool menuEndsEditing() const override { return true; }

private:
    // Shared by the three handlers of its row. word is the fixed prompt word of the tapped button.
    void selectSchool(kit::Button* sender, const QString& word);
    void selectLength(kit::Button* sender, const QString& word);
};
