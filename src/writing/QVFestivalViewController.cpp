#include "writing/QVFestivalViewController.h"

#include "services/QVLocalization.h"

#include "kit/ui/Button.h"

QVFestivalViewController::QVFestivalViewController(QObject* parent)
    : QVFormRoadViewController(parent)
{
}

QVFestivalViewController::~QVFestivalViewController() = default;

void QVFestivalViewController::setUpUI()
{
    QVFormRoadViewController::setUpUI();
    setTitle(localizedString(QStringLiteral("categoryBigTitle3-3")));
    setUpMenuTexts();
    setUpFormTable();
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("festivalImage"), QStringLiteral("festivalTitle"));
    titleTF = addFieldBox(normalV, cleanBtn, titleBottom + 12, 54, Qt::black, QStringLiteral("festivalPlace"),
                          QStringLiteral("festivalInput"), this);
    cleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { cleanBtnClick(); });
    setUpCreateButton(normalV->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 9, 9});
    setHeaderBottom(resultV->frame().maxY());
    addViewTap(false);
    baseDelegate = this;
}

std::optional<QString> QVFestivalViewController::refusedInputKey() const
{
    if (titleTF->text().isEmpty())
        return QStringLiteral("inputContentPlease");
    return std::nullopt;
}

void QVFestivalViewController::setFormControlsLocked(bool locked)
{
    cleanBtn->setUserInteractionEnabled(!locked);
    titleTF->setUserInteractionEnabled(!locked);
}

QString QVFestivalViewController::historyTitle() const { return titleTF->text(); }

QString QVFestivalViewController::prompt() const
{
    return QStringLiteral("根据节日名称或关键词，写一封节日祝福:") + titleTF->text()
        + localizedString(QStringLiteral("useLanguageReply"));
}

// The answer stays.
void QVFestivalViewController::cleanBtnClick()
{
    titleTF->setText(QString());
    disableGenerateAfterClean(false);
}

void QVFestivalViewController::viewTap() { titleTF->resignFirstResponder(); }

void QVFestivalViewController::textFieldDidChangeSelection(kit::TextField* field)
{
    followInput(!field->text().isEmpty());
}
