/*
 * One text-box form serves several writing kinds, chosen by the integer type. kTypes maps each
 * type to the key prefix for its picture, heading, hint and example, and to the lead text put
 * before the input. setUpUI builds the box, generate and the result box from those keys. The
 * prompt is the lead, the typed text and the language suffix. The clean button and each selection
 * change drive the generate button's state.
 */
#include "writing/QVNormalContentViewController.h"

#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "widgets/QVTextView.h"

#include "kit/ui/Button.h"

namespace {

// One row per type. The row's index is the type value.
struct TypeTexts {
    const char* prefix;
    const char* lead; // null: no prompt
};

// By `type`. The lead ends with an ASCII colon and a line feed; the input follows it directly.
constexpr TypeTexts kTypes[] = {
    {"normalWriting", ""},
    {"lunwen", "根据下面的提示帮我列一下大纲并根据列出的大纲完成一篇论文创作:\n"},
    {"zongjie", "帮我将下面的话概括总结:\n"},
    {"shige", "根据下面的描述完成一部诗歌创作:\n"},
    {"replyleader", "帮我润色下面这段话回复给领导:\n"},
    {"titlegenerate", "根据下面的内容生成多个候选标题:\n"},
    {"dream", "根据下面的内容分析一下梦境:\n"},
    {"jieyou", "根据下面的描述帮我排忧解忧:\n"},
    {"taluopai", nullptr},
    {"kuazan", "根据下面的描述帮我写一段夸赞的话:\n"},
};

// Only indices inside kTypes are known. Anything else, negative values included, gets no prefix
// and no lead.
bool known(int type) { return type >= 0 && type < int(std::size(kTypes)); }

} // namespace

QVNormalContentViewController::QVNormalContentViewController(QObject* parent)
    : QVFormRoadViewController(parent)
{
}

QVNormalContentViewController::~QVNormalContentViewController() = default;

QString QVNormalContentViewController::keyPrefix(int type)
{
    return known(type) ? QString::fromUtf8(kTypes[type].prefix) : QString();
}

std::optional<QString> QVNormalContentViewController::promptLead(int type)
{
    // A null lead gives nullopt. prompt() then uses just the input and the suffix.
    if (!known(type) || !kTypes[type].lead)
        return std::nullopt;
    return QString::fromUtf8(kTypes[type].lead);
}

void QVNormalContentViewController::setUpUI()
{
    QVFormRoadViewController::setUpUI();
    setUpMenuTexts();
    setUpFormTable();
    const QString prefix = keyPrefix(type);
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, prefix + QStringLiteral("Image"), prefix + QStringLiteral("Title"));
    // The text box sits 10 under the heading, and its hint and example come from the type's keys.
    // This screen is the box's text delegate.
    inputTextV = addTextBox(normalV, cleanBtn, titleBottom + 10, Qt::transparent, prefix + QStringLiteral("Place"),
                            prefix + QStringLiteral("Input"), this);
    cleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { cleanBtnClick(); });
    setUpCreateButton(normalV->frame().maxY() + 30);
    // The result box has radius 8 and its text radius 9.
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 8, 9});
    setHeaderBottom(resultV->frame().maxY());
    baseDelegate = this;
    // A tap anywhere ends editing, with no exception for row content.
    addViewTap(false);
}

std::optional<QString> QVNormalContentViewController::refusedInputKey() const
{
    // Only a fully empty text is refused. Spaces or line breaks alone pass.
    if (inputTextV->text().isEmpty())
        return QStringLiteral("inputContentPlease");
    return std::nullopt;
}

void QVNormalContentViewController::setFormControlsLocked(bool locked)
{
    // The clean button and the text box stop taking touches while a generation runs.
    cleanBtn->setUserInteractionEnabled(!locked);
    inputTextV->setUserInteractionEnabled(!locked);
}

// The typed text itself is filed as the history title.
QString QVNormalContentViewController::historyTitle() const { return inputTextV->text(); }

QString QVNormalContentViewController::prompt() const
{
    return promptLead(type).value_or(QString()) + inputTextV->text() + localizedString(QStringLiteral("useLanguageReply"));
}

void QVNormalContentViewController::cleanBtnClick()
{
    inputTextV->setText(QString());
    // After the text is cleared, update() redraws the box so the hint shows.
    inputTextV->update(); // the hint shows again
    // true also empties the result and hides its box, so no old answer stays under an empty input.
    disableGenerateAfterClean(true);
}

void QVNormalContentViewController::viewTap() { inputTextV->resignFirstResponder(); }

void QVNormalContentViewController::textViewDidChangeSelection(kit::TextView* view)
{
    // Every selection change, typing included, re-enables generate when there is text and disables
    // it when empty. The road leaves the button alone while busy.
    followInput(!view->text().isEmpty());
}
