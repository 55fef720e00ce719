#pragma once
#include "writing/QVFormRoadViewController.h"

#include "kit/ui/TextField.h"

// The forms whose input is a one-line title field (the essay, festival and e-mail forms): a
// bordered box holding the field and its clean button, made by setUpTitleField. Editing ends
// with the field's, and generate follows what the field holds; a form with more inputs widens
// both.
class QVTitleFieldViewController : public QVFormRoadViewController, protected kit::TextFieldDelegate {
    Q_OBJECT
public:
    explicit QVTitleFieldViewController(QObject* parent = nullptr);
    ~QVTitleFieldViewController() override;

    kit::View* normalV = nullptr;
    kit::TextField* titleTF = nullptr;
    kit::Button* cleanBtn = nullptr;

    virtual void cleanBtnClick() = 0;
    void viewTap() override;
    void textFieldDidChangeSelection(kit::TextField* field) override;

protected:
    // The box (54 high) at `top` and the field, `fieldHeight` high, holding the example of
    // `inputKey`; the clean button runs cleanBtnClick.
    void setUpTitleField(double top, double fieldHeight, const QColor& background, const QString& placeKey,
                         const QString& inputKey);
    void setFormControlsLocked(bool locked) override;
    [[nodiscard]] QString historyTitle() const override;
};
