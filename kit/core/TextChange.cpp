/*
 * Recovers one edit from the text before and after it by trimming their shared prefix and suffix,
 * applies an edit by splicing, and names the event types through which a person may edit.
 */
#include "kit/core/TextChange.h"

#include <QEvent>
#include <algorithm>

namespace kit {

TextChange TextChange::between(const QString& before, const QString& after, qsizetype selectionStartBefore,
                               qsizetype caretAfter)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    // Clipping the prefix to the caret puts the edit there: before "aa", after "aaa", selection 1,
    // caret 2 give prefix 1 and suffix 1, so "a" is inserted at 1.
    prefix = std::max<qsizetype>(0, std::min({prefix, selectionStartBefore, caretAfter}));
    qsizetype suffix = 0;
    // Bounded by shorter minus prefix, so prefix and suffix never overlap in either text.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    TextChange change;
    change.range = {prefix, before.size() - prefix - suffix};
    change.text = after.mid(prefix, after.size() - prefix - suffix);
    return change;
}

QString TextChange::applyTo(const QString& before) const
{
    return before.left(range.location) + text + before.mid(range.end());
}

bool TextChange::mayEdit(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonRelease: // middle-button paste of the selection
        return true;
    default:
        return false;
    }
}

} // namespace kit
