#pragma once
#include "kit/text/Font.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kit {

// A text with fonts and colours over ranges of UTF-16 code units; where no run says otherwise
// the label's own font and colour apply. Ranges are cut to the text.
struct AttributedString final {
    struct Run {
        int location = 0;
        int length = 0;
        std::optional<Font> font;
        std::optional<QColor> color;
    };

    AttributedString() = default;
    explicit AttributedString(QString text) : string(std::move(text)) {}

    void addAttributes(int location, int length, std::optional<Font> font, std::optional<QColor> color)
    {
        runs.push_back({location, length, std::move(font), std::move(color)});
    }

    QString string;
    std::vector<Run> runs;
};

} // namespace kit
