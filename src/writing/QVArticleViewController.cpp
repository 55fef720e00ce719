/*
 * Builds the essay form and turns its choices into a prompt. setUpUI stacks the parts from top to
 * bottom: the picture and title field, the type box with its drop-down, two rows of three buttons
 * for school level and length, then the create button and result box. Each choice keeps two
 * strings: the localized text shown on screen, and a fixed prompt word in the _zh fields. prompt()
 * joins the title with the prompt words. The drop-down's rows come from kTypes in order, so a
 * chosen row's index picks the matching prompt word.
 */
#include "writing/QVArticleViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "writing/QVArticleView.h"

#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace {

// Shorthand for a localized text looked up by a Latin-1 key.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

// The essay types by row of the drop-down: display key and the word the prompt gets.
struct EssayType {
    const char* key;
    const char* word;
};
// The row order here is shared by typeTexts and chooseArticleType, so each key must stay paired
// with its word. Five rows, so valid indexes are 0 to 4.
constexpr EssayType kTypes[] = {
    {"articleWritingTypeTalk", "议论文"},     {"articleWritingTypeDes", "描写文"},
    {"articleWritingTypeLyrical", "抒情文"},  {"articleWritingTypeIllustrate", "说明文"},
    {"articleWritingTypeNarrative", "叙事文"},
};

// Gives the row texts of the drop-down, one per kTypes entry, in the same order.
QStringList typeTexts()
{
    QStringList texts;
    for (const EssayType& type : kTypes)
        texts.append(L(type.key));
    return texts;
}

} // namespace

// schoolStr and lengthStr start at the middle option of their rows. This matches the header's _zh
// defaults and the middle buttons, which setUpUI draws in the chosen colour.
QVArticleViewController::QVArticleViewController(QObject* parent)
    : QVTitleFieldViewController(parent)
    , articles(typeTexts())
    , schoolStr(L("articleWritingSchoolJunior"))
    , lengthStr(L("articleWritingMiddle"))
{
}

QVArticleViewController::~QVArticleViewController() = default;

void QVArticleViewController::setUpUI()
{
    QVTitleFieldViewController::setUpUI();
    setUpMenuTexts();
    setTitle(L("categoryBigTitle1-2"));
    // Rows picked in the "more" menu come back to this form through menuItemClick.
    baseDelegate = this;
    setUpFormTable();
    const double W = kScreenWidth();
    const double titleBottom = setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("articleWritingImage"),
                                                     QStringLiteral("articleWritingTitle"));
    setUpTitleField(titleBottom + 12, 50, Qt::transparent, QStringLiteral("articleWritingPlace"),
                    QStringLiteral("articleWritingInput"));

    // The essay type.
    articleL = addHeading(L("articleWritingTypeTitle"), {20, normalV->frame().maxY() + 10, W - 40, 20});
    articleV = addBorderedBox({20, articleL->frame().maxY() + 10, 162, 44}, Qt::transparent);
    articleV->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { articleVTap(); }));
    chooseBtn = new kit::Button(kit::Rect{12, 0, 152, 44});
    // The button takes no touches, so the whole box, title included, is handled by the tap
    // recognizer above.
    chooseBtn->setUserInteractionEnabled(false);
    // The first title is kTypes[1]'s key, which pairs with the header's default articleType_zh.
    chooseBtn->setTitle(L("articleWritingTypeDes"), kit::Button::Normal);
    chooseBtn->setTitleColor(paleTextColor(), kit::Button::Normal);
    chooseBtn->setContentHorizontalAlignment(kit::Button::ContentAlignment::Left);
    chooseBtn->setTitleFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    articleV->addSubview(chooseBtn);
    arrowImgV = new kit::ImageView;
    // For the 162 by 44 box, x = 162 - 34 = 128, so the 24-wide arrow ends 10 from the right edge.
    // The next line centres it at y = 22.
    arrowImgV->setFrame({articleV->frame().width - 34, 0, 24, 24});
    arrowImgV->setCenter({arrowImgV->center().x, articleV->frame().height / 2});
    arrowImgV->setImage(kit::Image::named(QStringLiteral("xiala")));
    articleV->addSubview(arrowImgV);
    // 220 is the list height. toggleDropDown in articleVTap gets the same number.
    articleChooseV = makeDropDown(articleV, 220, articles);
    QPointer<QVArticleViewController> weak(this);
    // If the controller is gone, a late choice is dropped.
    articleChooseV->chooseArticleBlock = [weak](const QString& text, int index) {
        if (weak)
            weak->chooseArticleType(text, index);
    };

    // School level and length.
    const QColor chosen = initWithColor(QStringLiteral("#31C4B7"));
    // The 56 is 20 + 20 for the margins plus 8 + 8 for the gaps. With W = 375, width = 106.33 and
    // the buttons start at x = 20, 134.33 and 248.67, so the last ends at 355, which is 20 from
    // the edge.
    const double width = (W - 56) / 3;
    // Only the middle button gets the chosen colour. That shows the middle default before any tap.
    auto row = [&](double y, const char* first, const char* second, const char* third, kit::Button*& a,
                   kit::Button*& b, kit::Button*& c) {
        a = addChoiceButton(L(first), {20, y, width, 44}, Qt::transparent);
        b = addChoiceButton(L(second), {20 + width + 8, y, width, 44}, chosen);
        c = addChoiceButton(L(third), {20 + 2 * (width + 8), y, width, 44}, Qt::transparent);
    };
    schoolL = addHeading(L("articleWritingSchoolTitle"), {20, articleV->frame().maxY() + 10, W - 40, 20});
    row(schoolL->frame().maxY() + 10, "articleWritingSchoolPrimary", "articleWritingSchoolJunior",
        "articleWritingSchoolHigh", primaryBtn, juniorBtn, highBtn);
    // Any button of the school row gives the row's bottom, because all three share y.
    lengthL = addHeading(L("articleWritingLength"), {20, primaryBtn->frame().maxY() + 10, W - 40, 20});
    row(lengthL->frame().maxY() + 10, "articleWritingShort", "articleWritingMiddle", "articleWritingLong", briefBtn,
        moderateBtn, longerBtn);
    primaryBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { primaryBtnClickWithSender(b); });
    juniorBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { juniorBtnClickWithSender(b); });
    highBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { highBtnClickWithSender(b); });
    briefBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { briefBtnClickWithSender(b); });
    moderateBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { moderateBtnClickWithSender(b); });
    longerBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { longerBtnClickWithSender(b); });

    setUpCreateButton(briefBtn->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 20, Qt::black, 9, 0});
    // Takes whichever ends lower, the result box or the drop-down, so the header covers both.
    setHeaderBottom(std::max(resultV->frame().maxY(), articleChooseV->frame().maxY()));
    // Last, so the open list lies over the rows below it.
    chatHeadView->addSubview(articleChooseV);
    addViewTap(true);
}

// ---- choices ------------------------------------------------------------------------------------

void QVArticleViewController::articleVTap()
{
    viewTap();
    // The same 220 as makeDropDown, so the list opens to the height it was built with.
    toggleDropDown(articleChooseV, articleV, arrowImgV, 220);
}

void QVArticleViewController::chooseArticleType(const QString& text, int index)
{
    chooseBtn->setTitle(text, kit::Button::Normal);
    // An index outside kTypes changes only the shown title. The prompt word keeps its last value.
    if (index >= 0 && index < int(std::size(kTypes)))
        articleType_zh = QString::fromUtf8(kTypes[index].word);
    closeDropDown(articleChooseV, articleV, arrowImgV);
}

// The prompt words are fixed and do not depend on the interface language. Only the button titles
// are localized.
void QVArticleViewController::primaryBtnClickWithSender(kit::Button* sender) { selectSchool(sender, QStringLiteral("小学")); }
void QVArticleViewController::juniorBtnClickWithSender(kit::Button* sender) { selectSchool(sender, QStringLiteral("初中")); }
void QVArticleViewController::highBtnClickWithSender(kit::Button* sender) { selectSchool(sender, QStringLiteral("高中")); }
void QVArticleViewController::briefBtnClickWithSender(kit::Button* sender) { selectLength(sender, QStringLiteral("简短")); }
void QVArticleViewController::moderateBtnClickWithSender(kit::Button* sender) { selectLength(sender, QStringLiteral("适中")); }
void QVArticleViewController::longerBtnClickWithSender(kit::Button* sender) { selectLength(sender, QStringLiteral("较长")); }

void QVArticleViewController::selectSchool(kit::Button* sender, const QString& word)
{
    viewTap();
    // Marks the sender among the three buttons of its row.
    markChoice(sender, {primaryBtn, juniorBtn, highBtn});
    // The shown text is read back from the tapped button. The prompt word comes from its handler.
    schoolStr = sender->title(kit::Button::Normal);
    schoolStr_zh = word;
}

void QVArticleViewController::selectLength(kit::Button* sender, const QString& word)
{
    viewTap();
    markChoice(sender, {briefBtn, moderateBtn, longerBtn});
    lengthStr = sender->title(kit::Button::Normal);
    lengthStr_zh = word;
}

// ---- the road's hooks ---------------------------------------------------------------------------

std::optional<QString> QVArticleViewController::refusedInputKey() const
{
    // Only the title is checked. Type, school and length always hold a value from their defaults.
    if (titleTF->text().isEmpty())
        return QStringLiteral("inputWritingTitlePlease");
    return std::nullopt;
}

QString QVArticleViewController::prompt() const
{
    // The order is: title, type word, school word, length word, then the localized reply-language
    // suffix.
    return QStringLiteral("按照以下要求写一篇作文:以") + titleTF->text() + QStringLiteral("为写作题目，作文类型为")
        + articleType_zh + QStringLiteral(", ") + schoolStr_zh + QStringLiteral("阶段，长度为") + lengthStr_zh
        + localizedString(QStringLiteral("useLanguageReply"));
}

void QVArticleViewController::cleanBtnClick()
{
    // Only the title is cleared. The type, school and length choices stay as they were.
    titleTF->setText(QString());
    disableGenerateAfterClean(true);
}
