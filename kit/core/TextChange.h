#pragma once
#include "kit/core/Range.h"

#include <QString>

class QEvent;

namespace kit {

// One edit of a text: `range` of the old text replaced by `text`. Text inputs let the editing
// widget act, then recover the edit from the texts before and after, so their delegates can
// judge every kind of edit (typing, paste, delete, drop, input method) the same way.
struct TextChange final {
    Range range;
    QString text;

    // The smallest edit turning `before` into `after`; where repeated characters make several
    // answers equal, the one at the caret wins (selection start before, caret after).
    [[nodiscard]] static TextChange between(const QString& before, const QString& after,
                                            qsizetype selectionStartBefore, qsizetype caretAfter);
    [[nodiscard]] QString applyTo(const QString& before) const;
    // Whether a person can change a text input's text through this event.
    [[nodiscard]] static bool mayEdit(const QEvent* event);
};

} // namespace kit
