/*
 * Builds the e-mail form on top of `QVTitleFieldViewController`: a one-line recipient field and a
 * subject text box, stacked in the table header with Generate and the result box below.
 * `refusedInputKey`, `historyTitle` and `prompt` feed the base class's generate flow.
 * `followBothFields` enables Generate only while both inputs hold text.
 */
#include "writing/QVEmailViewController.h"

#include "services/QVLayout.h"
#include "services/QVLocalization.h"
#include "widgets/QVTextView.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

QVEmailViewController::QVEmailViewController(QObject* parent)
    : QVTitleFieldViewController(parent)
{
}

QVEmailViewController::~QVEmailViewController() = default;

void QVEmailViewController::setUpUI()
{
    QVTitleFieldViewController::setUpUI();
    setTitle(localizedString(QStringLiteral("categoryBigTitle2-3")));
    setUpMenuTexts();
    // `baseDelegate` is set before `setUpFormTable` builds the table. Each element after that is
    // placed from the previous one's bottom edge: title, recipient field, subject heading, subject
    // box, Generate, result box.
    baseDelegate = this;
    setUpFormTable();
    const double W = kScreenWidth();
    const double titleBottom =
        setUpTopImageAndTitle(topImgV, titleL, QStringLiteral("emaileImage"), QStringLiteral("emaileTitle"));
    setUpTitleField(titleBottom + 12, 54, Qt::black, QStringLiteral("emaileRecipientPlace"),
                    QStringLiteral("emaileRecipientInput"));
    themeL = addHeading(localizedString(QStringLiteral("emaileTheme")), {20, normalV->frame().maxY() + 10, W - 40, 20});
    themeInputTextV = addTextBox(themeV, themeCleanBtn, themeL->frame().maxY() + 10, Qt::black,
                                 QStringLiteral("emailePlace"), QStringLiteral("emaileInput"), this);
    // The subject's clean button gets its handler here. The recipient's `cleanBtn` is wired by the
    // title-field base class and reaches the `cleanBtnClick` override.
    themeCleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { themeCleanBtnClick(); });
    setUpCreateButton(themeV->frame().maxY() + 30);
    setUpResultBox({createBtn->frame().maxY() + 30, Qt::black, 9, 9});
    setHeaderBottom(resultV->frame().maxY());
    addViewTap(false);
}

std::optional<QString> QVEmailViewController::refusedInputKey() const
{
    // The recipient is checked first, so when both inputs are empty the toast asks for the
    // recipient.
    if (titleTF->text().isEmpty())
        return QStringLiteral("inputRecipientPlease");
    if (themeInputTextV->text().isEmpty())
        return QStringLiteral("inputSubjectPlease");
    return std::nullopt;
}

void QVEmailViewController::setFormControlsLocked(bool locked)
{
    // These four controls are locked while a reply is generated and unlocked when it ends, through
    // `setBusy`.
    for (kit::View* control : {static_cast<kit::View*>(cleanBtn), static_cast<kit::View*>(themeCleanBtn),
                               static_cast<kit::View*>(themeInputTextV), static_cast<kit::View*>(titleTF)})
        control->setUserInteractionEnabled(!locked);
}

// The record keeps the subject; the recipient goes into the prompt only.
QString QVEmailViewController::historyTitle() const { return themeInputTextV->text(); }

QString QVEmailViewController::prompt() const
{
    // The prompt is a fixed Chinese instruction, then the recipient, a colon, the subject, and the
    // localized "useLanguageReply" text.
    return QStringLiteral("根据下面的主题，帮我写一封邮件，收件人是") + titleTF->text() + QStringLiteral(":")
        + themeInputTextV->text() + localizedString(QStringLiteral("useLanguageReply"));
}

void QVEmailViewController::cleanBtnClick()
{
    titleTF->setText(QString());
    // Clearing either input re-runs the check, which always dims Generate because one input is now
    // empty.
    followBothFields();
}

void QVEmailViewController::themeCleanBtnClick()
{
    themeInputTextV->setText(QString());
    themeInputTextV->update(); // the hint shows again
    followBothFields();
}

void QVEmailViewController::followBothFields()
{
    followInput(!titleTF->text().isEmpty() && !themeInputTextV->text().isEmpty());
}

void QVEmailViewController::viewTap()
{
    themeInputTextV->resignFirstResponder();
    titleTF->resignFirstResponder();
}

// Both delegates fire on every selection change, including each typed character, so Generate
// follows the inputs as they are edited.
void QVEmailViewController::textFieldDidChangeSelection(kit::TextField*) { followBothFields(); }
void QVEmailViewController::textViewDidChangeSelection(kit::TextView*) { followBothFields(); }
