/*
 * Shared parts of the title-field forms. setUpTitleField builds the bordered box with its field
 * and clean button, and routes the button to the subclass's cleanBtnClick. The field's text drives
 * generate, history and the locked state.
 */
#include "writing/QVTitleFieldViewController.h"

#include "kit/ui/Button.h"

QVTitleFieldViewController::QVTitleFieldViewController(QObject* parent)
    : QVFormRoadViewController(parent)
{
}

QVTitleFieldViewController::~QVTitleFieldViewController() = default;

void QVTitleFieldViewController::setUpTitleField(double top, double fieldHeight, const QColor& background,
                                                 const QString& placeKey, const QString& inputKey)
{
    // `this` becomes the field's delegate, so textFieldDidChangeSelection keeps generate in step.
    titleTF = addFieldBox(normalV, cleanBtn, top, fieldHeight, background, placeKey, inputKey, this);
    cleanBtn->addTarget(this, kit::Button::TouchUpInside, [this](kit::Button*) { cleanBtnClick(); });
}

void QVTitleFieldViewController::viewTap() { titleTF->resignFirstResponder(); }

void QVTitleFieldViewController::textFieldDidChangeSelection(kit::TextField* field)
{
    // Generate stays enabled only while the field holds text.
    followInput(!field->text().isEmpty());
}

void QVTitleFieldViewController::setFormControlsLocked(bool locked)
{
    cleanBtn->setUserInteractionEnabled(!locked);
    titleTF->setUserInteractionEnabled(!locked);
}

QString QVTitleFieldViewController::historyTitle() const { return titleTF->text(); }
