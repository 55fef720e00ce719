#pragma once
#include "writing/QVResultTextViewDelegate.h"

#include "kit/ui/TextView.h"

#include <QPointer>

// A generated text, shown for reading: its edit menu offers Copy and nothing else, and after a
// copy it tells resultDelegate. The owner makes it read-only and sets colours, font and frame.
class QVResultTextView : public kit::TextView {
    Q_OBJECT
public:
    explicit QVResultTextView(kit::View* parent = nullptr);
    explicit QVResultTextView(const kit::Rect& frame, kit::View* parent = nullptr);

    // Held weakly: a delegate that is a QObject (a screen) is never called once it has gone.
    void setResultDelegate(QVResultTextViewDelegate* delegate);
    [[nodiscard]] QVResultTextViewDelegate* resultDelegate() const;

    // Shows `text` as far as its lines fit in `maxHeight` at the view's frame width, font and
    // insets, with "…" where it is cut; a copy whose selection reaches the cut takes the rest of
    // the text with it. Set the frame and font first.
    void setTextWithin(const QString& text, double maxHeight);

    [[nodiscard]] bool canPerformAction(EditAction action) const override;
    void copy() override;

private:
    QVResultTextViewDelegate* delegate = nullptr;
    QPointer<QObject> delegateObject;
    bool isObject = false;
    QString wholeText;      // of the last setTextWithin
    qsizetype cutMark = -1; // where "…" stands in the shown text; -1: shown whole
};
