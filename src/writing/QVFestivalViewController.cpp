/*
 * Builds the festival greeting form: one line for a festival name or keywords, with Generate and
 * the result box below it. `refusedInputKey` and `prompt` feed the shared generate flow of
 * `QVFormRoadViewController`, and editing stays open during generation.
 */
#include "writing/QVFestivalViewController.h"

#include "services/QVLocalization.h"

#include "kit/ui/Button.h"

QVFestivalViewController::QVFestivalViewController(QObject* parent)
    : QVTitleFieldViewController(parent)
{
}

QVFestivalViewController::~QVFestivalViewController() = default;

void QVFestivalViewController::setUpUI()
{
    QVTitleFieldViewController::setUpUI();
    setTitle(localizedString(QStringLiteral("categoryBigTitle3-3")));
    setUpMenuTexts();
    setUpFormTable();
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("festivalImage"), QStringLiteral("festivalTitle"));
    // The field sits 12 points under the title, and its box is 54 points high. Generate then goes
    // 30 points below that box (`normalV`) and the result box 30 below Generate.
    setUpTitleField(titleBottom + 12, 54, Qt::black, QStringLiteral("festivalPlace"), QStringLiteral("festivalInput"));
    setUpCreateButton(normalV->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 9, 9});
    setHeaderBottom(resultV->frame().maxY());
    addViewTap(false);
    // `baseDelegate` is set last here, after the table and all the header views exist.
    baseDelegate = this;
}

std::optional<QString> QVFestivalViewController::refusedInputKey() const
{
    // An empty name or keyword line blocks generation with the "inputContentPlease" toast.
    if (titleTF->text().isEmpty())
        return QStringLiteral("inputContentPlease");
    return std::nullopt;
}

QString QVFestivalViewController::prompt() const
{
    // The prompt is a fixed Chinese instruction, followed by the field's text and the localized
    // "useLanguageReply" text.
    return QStringLiteral("根据节日名称或关键词，写一封节日祝福:") + titleTF->text()
        + localizedString(QStringLiteral("useLanguageReply"));
}

// The answer stays.
void QVFestivalViewController::cleanBtnClick()
{
    titleTF->setText(QString());
    // Clearing the line dims and disables Generate until the base class enables it again.
    disableGenerateAfterClean(false);
}
