#pragma once
#include "kit/core/Geometry.h"
#include "kit/text/Font.h"

#include <QHash>
#include <QString>
#include <QTextLayout>
#include <QStringView>
#include <memory>
#include <vector>

namespace kit {

// Breaks a text into lines as Qt's layout of each whole paragraph does, only as far as it is
// shown, and keeps the last texts broken on each thread so that measuring and painting them again
// costs nothing. A paragraph is given to Qt whole, a window at a time when it is huge.
class LineBreaker final {
public:
    // A paragraph that Qt is given a window at a time (WholeParagraphs): past this length Qt's
    // layout of the whole would cost the thread that paints it tens of milliseconds or more, up to
    // minutes.
    static constexpr qsizetype kHugeParagraph = 16384;

    struct LaidLine {
        qsizetype start = 0;
        qsizetype length = 0; // its paragraph's separator included, on the paragraph's last line
        double width = 0;
        qsizetype paragraph = 0;    // where its paragraph starts
        qsizetype paragraphEnd = 0; // where its paragraph's separator is, or the text's end
        // A line of a huge paragraph is Qt's line of a window of it (WholeParagraphs):
        // `paragraph` to `paragraphEnd` is the window, given to Qt after `context` characters
        // before it (and the explicit formatting still open there, BrokenText::openers; and after
        // it what decides directions past it, BrokenText::closers), in the paragraph's `direction`.
        qsizetype context = 0;
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    };

    // A text's lines, in blocks that its copies share: a megabyte of short lines has half a million
    // lines, and copying them (32 MB) each time a row keeps them costs a frame many times over in
    // page faults alone. A block a copy may share is never written again; a write copies it first.
    class Lines final {
    public:
        Lines() = default;
        // Shares `other`'s blocks; from now on both copy a block before writing it.
        Lines(const Lines& other);
        Lines& operator=(const Lines& other);
        Lines(Lines&& other) noexcept;
        Lines& operator=(Lines&& other) noexcept;

        [[nodiscard]] std::size_t size() const { return blocks.empty() ? 0 : (blocks.size() - 1) * kBlock + blocks.back()->size(); }
        [[nodiscard]] bool empty() const { return blocks.empty(); }
        [[nodiscard]] const LaidLine& operator[](std::size_t i) const { return (*blocks[i / kBlock])[i % kBlock]; }
        [[nodiscard]] const LaidLine& back() const { return blocks.back()->back(); }
        [[nodiscard]] LaidLine& edit(std::size_t i) { return writable(i / kBlock)[i % kBlock]; }
        void push_back(const LaidLine& line);
        void pop_back();

    private:
        static constexpr std::size_t kBlock = 1024; // 64 KB, copied in well under a millisecond
        using Block = std::vector<LaidLine>;
        Block& writable(std::size_t block);

        std::vector<std::shared_ptr<Block>> blocks; // full but the last, never empty
        // The first `shared` blocks may be shared with a copy, and are copied before a write.
        // Copying marks every block of the source so; a kept text's are already, so copying it
        // (on any thread) writes nothing to it.
        mutable std::size_t shared = 0;
    };

    // One text broken at one width, as far as it has been asked for.
    struct BrokenText {
        QString fontKey;
        double width = 0;
        QString text;
        Lines lines;
        qsizetype next = 0; // where the next line starts
        bool done = false;  // every line is in `lines`
        // The widest of the first `widestOf` lines, so that a long text's width is found once.
        std::size_t widestOf = 0;
        double widest = 0;
        // The last paragraph begun: where it starts and ends.
        qsizetype paragraph = 0;
        qsizetype paragraphEnd = -1;
        bool windows = false; // a huge paragraph, laid out by Qt a window at a time
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto; // a huge paragraph's
        // By where a window starts: the embeddings, overrides and isolates open before its context,
        // as characters that open them again (none when nothing is open).
        QHash<qsizetype, QString> openers;
        // By where a window starts: what decides the direction after it, and the isolates opened in
        // it and closed past its end, as characters that close them again (WholeParagraphs::Span).
        QHash<qsizetype, QString> closers;
        // Qt's layout of the last paragraph begun, with its glyphs, when it was laid out whole: a
        // paragraph that grows while it streams, or that a worker broke, is drawn without being laid
        // out again (with emoji, that costs tens of milliseconds to seconds). Copies of the text
        // share it; they draw from it one thread at a time (WholeParagraphs::drawKeptLine).
        std::shared_ptr<QTextLayout> lastLayout;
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
    // The lines of `laid`'s text as they are now, with the layout of its last paragraph, for any
    // thread to take while the result lives (Font::KeptLines); `previous` when it holds the same.
    // None for a short text, which costs less to break again than to keep.
    [[nodiscard]] static std::shared_ptr<const void> keep(const LaidText& laid, std::shared_ptr<const void> previous);
    // See Font::breakAhead.
    static void breakAhead(const Font& kitFont, const QString& text, double width);
    // What the line breaker has been given on this thread (Font::breakStatsOfThisThread).
    [[nodiscard]] static Font::BreakStats& statsOfThisThread();
    // Lays out the first line of `layout` (between beginLayout and endLayout) over exactly `length`
    // characters; false when Qt would not (it counts glyphs).
    static bool firstLineOf(QTextLayout& layout, qsizetype length);
};

} // namespace kit
