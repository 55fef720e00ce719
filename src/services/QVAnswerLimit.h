#pragma once
#include <QtGlobal>

// How long one answer of a service may grow (the translator's stream, a chat or writing reply);
// past it the answer fails as a broken connection does.
class QVAnswerLimit final {
public:
    QVAnswerLimit() = delete;

    // In UTF-16 code units (QString::size()). A stored text beyond ASCII is UTF-16 in the
    // conversation file, so an answer this long takes at most 2 MiB of the 64 MiB a file may hold
    // when read again: about thirty of them still fit. A real answer is a few thousand characters;
    // revealing this many, one every 0.05 s, would take over fourteen hours.
    static constexpr qsizetype kMaxLength = 1 << 20;
};
