#include "writing/QVResultTextView.h"

#include "kit/ui/Pasteboard.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// No line holds more characters than this (a wrapped line of the narrowest glyphs holds about a
// hundred), so a long paragraph is laid out only as far as the lines left can reach.
constexpr qsizetype kMostCharactersInALine = 400;

// Where `text` stops fitting in `maxLines` lines wrapped at `width`; its size when it fits.
qsizetype fittingLength(const QString& text, const QFont& font, double width, qsizetype maxLines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype lines = 0;
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = text.size();
        const qsizetype piece = std::min(end - at, (maxLines - lines + 1) * kMostCharactersInALine);
        QTextLayout layout(text.mid(at, piece), font);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        qsizetype cut = -1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (++lines > maxLines) {
                cut = at + line.textStart();
                break;
            }
        }
        layout.endLayout();
        if (cut >= 0)
            return cut;
        if (piece < end - at)
            return at + piece;
        at = end + 1;
    }
    return text.size();
}
} // namespace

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

void QVResultTextView::setTextWithin(const QString& text, double maxHeight)
{
    const kit::EdgeInsets inset = textContainerInset();
    const double width = frame().width - inset.left - inset.right - 2 * lineFragmentPadding();
    // One line is kept for the mark, which may wrap onto a line of its own.
    const auto lines = qsizetype(std::floor((maxHeight - inset.top - inset.bottom) / font().lineHeight())) - 1;
    const qsizetype fits = fittingLength(text, font().toQt(), std::max(1.0, width), std::max<qsizetype>(1, lines));
    wholeText = text;
    if (fits >= text.size()) {
        cutMark = -1;
        setText(text);
        return;
    }
    QString shown = text.left(fits);
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    cutMark = shown.size();
    setText(shown + QChar(0x2026));
}

bool QVResultTextView::canPerformAction(EditAction action) const { return action == EditAction::Copy; }

void QVResultTextView::copy()
{
    const kit::Range selected = selectedRange();
    if (cutMark >= 0 && selected.length > 0 && selected.end() > cutMark)
        kit::Pasteboard::general().setString(wholeText.mid(std::min(selected.location, cutMark)));
    else
        kit::TextView::copy();
    if (QVResultTextViewDelegate* told = resultDelegate())
        told->resultTextCopied();
}
