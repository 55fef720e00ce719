/*
 * Builds the length-choice form for four tools. `type` picks the key prefix and heading key from
 * kTexts, and decides whether the form shows two report buttons or three length buttons. Each
 * length button keeps two strings in step: lengthStr, the title the user sees, and lengthStr_zh,
 * the fixed word that prompt() puts into the request. setUpUI reads `type`, so `type` must be set
 * before it runs. The road base calls refusedInputKey, setFormControlsLocked, historyTitle and
 * prompt on its generate path.
 */
#include "writing/QVStoryViewController.h"

#include "services/QVColor.h"
#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "widgets/QVTextView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

// A short alias so the many localized keys below stay readable.
QString L(const QString& key) { return localizedString(key); }

// The texts of a type: picture, heading, example, hint and the heading of the length buttons.
struct StoryTexts {
    // Joined with "Image", "Title", "Place" and "Input" to name the picture, heading, hint and
    // example of the type.
    const char* prefix;
    // Localized key of the heading above the length buttons.
    const char* lengthKey;
};

// Indexed by `type`, so the rows must stay in type order 0 to 3.
constexpr StoryTexts kTexts[] = {
    {"storyCreate", "storyCreateLength"},
    {"dailyreport", "dailyreportTypeTitle"},
    {"xinqing", "xinqingLength"},
    {"pengyouquan", "pengyouquanLength"},
};

// A type outside 0 to 3 falls back to the story row; for example type 7 reads kTexts[0].
const StoryTexts& texts(int type) { return kTexts[type >= 0 && type < 4 ? type : 0]; }

// Only type 1 gets the two week and day buttons and the report words in the prompt.
bool isReport(int type) { return type == 1; }

} // namespace

QVStoryViewController::QVStoryViewController(QObject* parent)
    : QVFormRoadViewController(parent)
{
}

QVStoryViewController::~QVStoryViewController() = default;

void QVStoryViewController::setUpUI()
{
    QVFormRoadViewController::setUpUI();
    setUpMenuTexts();
    // These defaults match the middle button, which starts marked with the chosen colour: "day"
    // for the report and "middle" for the others.
    const bool report = isReport(type);
    lengthStr = L(report ? QStringLiteral("dailyreportTypeDay") : QStringLiteral("articleWritingMiddle"));
    lengthStr_zh = report ? QStringLiteral("日报") : QStringLiteral("适中");

    // Every piece below is placed from the maxY of the one before it, so the order of these calls
    // sets the layout.
    setUpFormTable();
    const double W = kScreenWidth();
    const QString prefix = QString::fromLatin1(texts(type).prefix);
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, prefix + QStringLiteral("Image"), prefix + QStringLiteral("Title"));
    // `this` is the text delegate, so selection changes reach textViewDidChangeSelection and keep
    // generate in step with the input.
    inputTextV = addTextBox(normalV, cleanBtn, titleBottom + 10, Qt::black, prefix + QStringLiteral("Place"),
                            prefix + QStringLiteral("Input"), this);
    cleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { cleanBtnClick(); });

    lengthL = addHeading(L(QString::fromLatin1(texts(type).lengthKey)), {20, normalV->frame().maxY() + 10, W - 40, 20});
    const double y = lengthL->frame().maxY() + 10;
    const QColor chosen = initWithColor(QStringLiteral("#31C4B7"));
    if (report) {
        // There are two buttons, 20 of margin on each side and one gap of 8, so 48 is taken off.
        // On a 375-wide screen each button is 163.5 wide.
        const double width = (W - 48) / 2;
        briefBtn = addChoiceButton(L(QStringLiteral("dailyreportTypeWeek")), {20, y, width, 44}, Qt::transparent);
        moderateBtn = addChoiceButton(L(QStringLiteral("dailyreportTypeDay")), {20 + width + 8, y, width, 44}, chosen);
    } else {
        // There are three buttons, margins of 40 and two gaps of 8, so 56 is taken off. On a
        // 375-wide screen each button is about 106.3 wide.
        const double width = (W - 56) / 3;
        briefBtn = addChoiceButton(L(QStringLiteral("articleWritingShort")), {20, y, width, 44}, Qt::transparent);
        moderateBtn = addChoiceButton(L(QStringLiteral("articleWritingMiddle")), {20 + width + 8, y, width, 44}, chosen);
        longerBtn = addChoiceButton(L(QStringLiteral("articleWritingLong")), {20 + 2 * (width + 8), y, width, 44},
                                    Qt::black);
        // longerBtn exists only in this branch; for the report form it stays null.
        longerBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { longerBtnClickWithSender(b); });
    }
    briefBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { briefBtnClickWithSender(b); });
    moderateBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button* b) { moderateBtnClickWithSender(b); });

    // All the length buttons share one row, so briefBtn's bottom is the row's bottom.
    setUpCreateButton(briefBtn->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::transparent, 9, 9});
    setHeaderBottom(resultV->frame().maxY());
    baseDelegate = this;
    addViewTap(false);
}

// ---- the length choice --------------------------------------------------------------------------

void QVStoryViewController::briefBtnClickWithSender(kit::Button* sender)
{
    // The report form's first button stands for the weekly report; the other forms' first button
    // stands for short.
    chooseLength(sender, isReport(type) ? QStringLiteral("周报") : QStringLiteral("简短"));
}

void QVStoryViewController::moderateBtnClickWithSender(kit::Button* sender)
{
    chooseLength(sender, isReport(type) ? QStringLiteral("日报") : QStringLiteral("适中"));
}

void QVStoryViewController::longerBtnClickWithSender(kit::Button* sender)
{
    chooseLength(sender, QStringLiteral("较长"));
}

// Ends editing first, then marks the tapped button among the three. The shown title comes from the
// button, while the prompt word is fixed by the caller.
void QVStoryViewController::chooseLength(kit::Button* sender, const QString& word)
{
    viewTap();
    markChoice(sender, {briefBtn, moderateBtn, longerBtn});
    lengthStr = sender->title(kit::Button::Normal);
    lengthStr_zh = word;
}

// ---- the road's hooks ---------------------------------------------------------------------------

std::optional<QString> QVStoryViewController::refusedInputKey() const
{
    // An empty input is refused with this localized message key, and nothing is sent.
    if (inputTextV->text().isEmpty())
        return QStringLiteral("inputContentPlease");
    return std::nullopt;
}

void QVStoryViewController::setFormControlsLocked(bool locked)
{
    cleanBtn->setUserInteractionEnabled(!locked);
    inputTextV->setUserInteractionEnabled(!locked);
}

// The whole input text becomes the history entry's title.
QString QVStoryViewController::historyTitle() const { return inputTextV->text(); }

// Picks the template by type; 0 and any type outside 1 to 3 get the story template. The localized
// reply-language text always goes after the input. For example, type 2 left on the middle button
// sends the mood-diary lead, then "适中:", then the input, then that text.
QString QVStoryViewController::prompt() const
{
    const QString input = inputTextV->text();
    const QString reply = L(QStringLiteral("useLanguageReply"));
    switch (type) {
    case 1:
        return QStringLiteral("将下面的内容生成") + lengthStr_zh + QStringLiteral(":") + input + reply;
    case 2:
        return QStringLiteral("根据下面写的内容写一篇心情日志，长度要求为") + lengthStr_zh + QStringLiteral(":") + input
            + reply;
    case 3:
        return QStringLiteral("根据我下面写的内容生成一段可以分享到微信朋友圈的文案，长度要求为") + lengthStr_zh
            + QStringLiteral(":") + input + reply;
    default:
        return QStringLiteral("根据下面的提示完成故事的创作:故事长度要求: ") + lengthStr_zh
            + QStringLiteral(", 故事主题如下:") + input + reply;
    }
}

void QVStoryViewController::cleanBtnClick()
{
    // Clears the input; update() redraws the box so its hint shows again.
    inputTextV->setText(QString());
    inputTextV->update(); // the hint shows again
    disableGenerateAfterClean(true);
}

// Ends editing of the input box, the only editable control.
void QVStoryViewController::viewTap() { inputTextV->resignFirstResponder(); }

// Runs on every selection change, so generate follows the input: non-empty text passes true and an
// empty box passes false.
void QVStoryViewController::textViewDidChangeSelection(kit::TextView* view) { followInput(!view->text().isEmpty()); }
