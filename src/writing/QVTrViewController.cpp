/*
 * Builds the translator form: the input box, a language drop-down, the create button and the
 * result box. The drop-down lists localized language names; languageNames holds the Chinese names
 * in the same order. Choosing row i puts name i into languageStr_zh, which prompt() sends. A weak
 * pointer guards the drop-down's block, so a choice that arrives after the screen is gone does
 * nothing.
 */
#include "writing/QVTrViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "widgets/QVTextView.h"
#include "writing/QVArticleView.h"

#include "kit/ui/Button.h"
#include "kit/text/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace {

// Keys here are Latin-1 literals turned into QStrings before lookup.
QString L(const char* key) { return localizedString(QString::fromLatin1(key)); }

// This order must match languageNames, since a row's index picks the Chinese name.
QStringList languageTexts()
{
    QStringList texts;
    for (const char* key : {"translatorLanguageEn", "translatorLanguageCh", "translatorLanguageJa",
                            "translatorLanguageKo", "translatorLanguageFr", "translatorLanguageTh",
                            "translatorLanguageSpa", "translatorLanguageIt"})
        texts.append(L(key));
    return texts;
}

} // namespace

QVTrViewController::QVTrViewController(QObject* parent)
    : QVFormRoadViewController(parent)
    , articles(languageTexts())
{
}

QVTrViewController::~QVTrViewController() = default;

// Index i here and row i of `articles` name the same language.
const QStringList& QVTrViewController::languageNames()
{
    static const QStringList names{QStringLiteral("英语"), QStringLiteral("中文"),     QStringLiteral("日语"),
                                   QStringLiteral("韩语"), QStringLiteral("法语"),     QStringLiteral("泰语"),
                                   QStringLiteral("西班牙语"), QStringLiteral("意大利语")};
    return names;
}

void QVTrViewController::setUpUI()
{
    QVFormRoadViewController::setUpUI();
    setTitle(L("categoryBigTitle2-2"));
    setUpMenuTexts();
    setUpFormTable();
    const double W = kScreenWidth();
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("translatorImage"), QStringLiteral("translatorTitle"));
    inputTextV = addTextBox(normalV, cleanBtn, titleBottom + 10, Qt::black, QStringLiteral("translatorPlace"),
                            QStringLiteral("translatorInput"), this);
    cleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { cleanBtnClick(); });

    languageL = addHeading(L("translatorLanguageTitle"), {20, normalV->frame().maxY() + 10, W - 40, 20});
    articleV = addBorderedBox({20, languageL->frame().maxY() + 10, 162, 44}, Qt::black);
    articleV->addGestureRecognizer(new kit::TapGestureRecognizer([this](kit::GestureRecognizer*) { articleVTap(); }));
    chooseBtn = new kit::Button(kit::Rect{12, 0, 152, 44});
    // The button only shows the chosen language; taps are handled by the box's tap gesture.
    chooseBtn->setUserInteractionEnabled(false);
    // Shows English first, the first row of the list.
    chooseBtn->setTitle(L("translatorLanguageEn"), kit::Button::Normal);
    chooseBtn->setTitleColor(paleTextColor(), kit::Button::Normal);
    chooseBtn->setContentHorizontalAlignment(kit::Button::ContentAlignment::Left);
    chooseBtn->setTitleFont(kit::Font::systemFont(14, kit::Font::Weight::Medium));
    articleV->addSubview(chooseBtn);
    arrowImgV = new kit::ImageView;
    // The arrow is 24 square and 10 from the box's right edge; for the 162-wide box that puts x at
    // 128, and it is centred at half the box's height, 22.
    arrowImgV->setFrame({articleV->frame().width - 10 - 24, 0, 24, 24});
    arrowImgV->setCenter({arrowImgV->center().x, articleV->frame().height / 2});
    arrowImgV->setImage(kit::Image::named(QStringLiteral("xiala")));
    articleV->addSubview(arrowImgV);

    // 220 is the list height, the same value that toggleDropDown receives.
    articleChooseV = makeDropDown(articleV, 220, articles);
    QPointer<QVTrViewController> weak(this);
    articleChooseV->chooseArticleBlock = [weak](const QString& text, int index) {
        if (weak)
            weak->chooseLanguage(text, index);
    };

    setUpCreateButton(articleV->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 9, 9});
    // The header must reach below the drop-down too when its frame ends lower than the result box.
    setHeaderBottom(std::max(resultV->frame().maxY(), articleChooseV->frame().maxY()));
    baseDelegate = this;
    // Over the table, where the header places it: it keeps its place as the table scrolls.
    view()->addSubview(articleChooseV);
    addViewTap(true);
}

// ---- the language drop-down ---------------------------------------------------------------------

void QVTrViewController::articleVTap()
{
    // Ends editing before the drop-down opens or closes.
    viewTap();
    toggleDropDown(articleChooseV, articleV, arrowImgV, 220);
}

void QVTrViewController::chooseLanguage(const QString& text, int index)
{
    // The list has the eight rows of the table; any other index keeps the language.
    chooseBtn->setTitle(text, kit::Button::Normal);
    // The title shows `text` whatever the index; only a valid index changes the prompt's language.
    if (index >= 0 && index < languageNames().size())
        languageStr_zh = languageNames()[index];
    // The list closes after every choice.
    closeDropDown(articleChooseV, articleV, arrowImgV);
}

// ---- the road's hooks ---------------------------------------------------------------------------

std::optional<QString> QVTrViewController::refusedInputKey() const
{
    if (inputTextV->text().isEmpty())
        return QStringLiteral("inputContentPlease");
    return std::nullopt;
}

void QVTrViewController::setFormControlsLocked(bool locked)
{
    cleanBtn->setUserInteractionEnabled(!locked);
    inputTextV->setUserInteractionEnabled(!locked);
}

QString QVTrViewController::historyTitle() const { return inputTextV->text(); }

QString QVTrViewController::prompt() const
{
    // The lead, the Chinese language name, a colon and a newline, then the input. No
    // reply-language text is appended.
    return QStringLiteral("将下面的内容翻译成") + languageStr_zh + QStringLiteral(":\n") + inputTextV->text();
}

void QVTrViewController::cleanBtnClick()
{
    // Clears the input; update() redraws the box so its hint shows again.
    inputTextV->setText(QString());
    inputTextV->update(); // the hint shows again
    disableGenerateAfterClean(true);
}

// The input box is the only editable control, so this is all that ends editing.
void QVTrViewController::viewTap() { inputTextV->resignFirstResponder(); }

// Runs on every selection change, so generate follows whether the input holds text.
void QVTrViewController::textViewDidChangeSelection(kit::TextView* view) { followInput(!view->text().isEmpty()); }
