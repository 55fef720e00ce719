#pragma once
#include <QtGlobal>

namespace kit {

// A span of UTF-16 code units in a text, as the platform's text inputs report edits.
struct Range final {
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const Range&, const Range&) = default;
    [[nodiscard]] qsizetype end() const { return location + length; }
};

} // namespace kit
