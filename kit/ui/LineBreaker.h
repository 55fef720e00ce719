#pragma once
#include "kit/core/Geometry.h"
#include "kit/ui/Font.h"
#include "kit/ui/ParagraphDirections.h"

#include <QString>
#include <memory>
#include <vector>

namespace kit {

// Breaks a text into lines as Qt does, a piece at a time and only as far as it is shown, and keeps
// the last texts broken on each thread so that measuring and painting them again costs nothing.
class LineBreaker final {
public:
    struct LaidLine {
        qsizetype start = 0;
        qsizetype length = 0;
        double width = 0;
        double height = 0;
        double ascent = 0;
    };

    // One text broken at one width, as far as it has been asked for.
    struct BrokenText {
        QString fontKey;
        double width = 0;
        QString text;
        std::vector<LaidLine> lines;
        qsizetype next = 0; // where the next line starts
        bool done = false;  // every line is in `lines`
        // The widest of the first `widestOf` lines, so that a long text's width is found once.
        std::size_t widestOf = 0;
        double widest = 0;
        // The directions in each paragraph drawn so far.
        ParagraphDirections directions;
    };

    // The lines a layout shows: the first `count` of its broken text's.
    struct LaidText {
        BrokenText* broken = nullptr;
        std::size_t count = 0;
        bool cut = false;
        double width = 0;
        double height = 0;
    };

    // The text with its line breaks as separators. The last one is kept: a long text is measured and
    // painted again and again, and copying megabytes each time is what a frame would wait for.
    [[nodiscard]] static QString normalised(const QString& text);
    // One layout pass shared by measuring and painting, so both agree on every line break. Lines are
    // broken only as far as the limits let them be shown, plus one to tell whether the text was cut.
    // `text` is normalised.
    [[nodiscard]] static LaidText layOut(const Font& kitFont, const QString& text, Size limit, int maxLines);
    // The lines of `laid`'s text as they are now, for any thread to take while the result lives
    // (Font::KeptLines); `previous` when it holds the same. None for a short text, which costs
    // less to break again than to keep.
    [[nodiscard]] static std::shared_ptr<const void> keep(const LaidText& laid, std::shared_ptr<const void> previous);
    // See Font::breakAhead.
    static void breakAhead(const Font& kitFont, const QString& text, double width);
    // What the line breaker has been given on this thread (Font::breakStatsOfThisThread).
    [[nodiscard]] static Font::BreakStats& statsOfThisThread();
};

} // namespace kit
