#include "writing/QVResultTextView.h"

QVResultTextView::QVResultTextView(kit::View* parent)
    : kit::TextView(parent)
{
}

QVResultTextView::QVResultTextView(const kit::Rect& frame, kit::View* parent)
    : kit::TextView(frame, parent)
{
}

void QVResultTextView::setResultDelegate(QVResultTextViewDelegate* value)
{
    delegate = value;
    delegateObject = dynamic_cast<QObject*>(value);
    isObject = delegateObject != nullptr;
}

QVResultTextViewDelegate* QVResultTextView::resultDelegate() const
{
    return isObject && !delegateObject ? nullptr : delegate;
}

bool QVResultTextView::canPerformAction(EditAction action) const { return action == EditAction::Copy; }

void QVResultTextView::copy()
{
    kit::TextView::copy();
    if (QVResultTextViewDelegate* told = resultDelegate())
        told->resultTextCopied();
}
