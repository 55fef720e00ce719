#pragma once
#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace kit {

// What a place in a paragraph inherits from before it under Unicode's bidirectional algorithm, read
// from the paragraph's start on: the explicit embeddings, overrides and isolates open there (rules
// X1-X8; a paragraph separator ends them all), what decides the direction of neutral characters
// after it (the last strong character or number, rules W1-W7 and N1-N2) and the brackets open there
// with what decides their direction (rule N0). A window of a huge paragraph is given to Qt after
// characters that stand in for all of it (openers), and before characters that stand in for what
// decides directions past its end (closers).
class OpenFormatting final {
public:
    // What decides the direction after an isolate's close: the first strong character or number
    // after it at its level, or the direction of an embedding opened there (none when its run ends
    // first).
    struct Close {
        qsizetype after = -1;
        char16_t mark = 0;
    };
    // Where what a paragraph opens closes: its isolates (and what decides the direction after
    // each), and its bracket pairs (rule BD16), by where they open.
    struct Closes {
        QHash<qsizetype, Close> isolates;
        QHash<qsizetype, qsizetype> brackets;
    };

    // `closes`, when given, collects where each isolate read closes (read the whole paragraph).
    OpenFormatting(QStringView paragraph, bool rightToLeft, Closes* closes = nullptr);

    [[nodiscard]] bool isOf(QStringView other, bool rightToLeft) const;

    // Reads on to `to`; from the start again when it was past it.
    void readTo(qsizetype to);

    // Characters that, given to Qt before what follows here, read as the paragraph up to here does:
    // the embeddings, overrides and isolates open, each isolate after what decides the direction
    // before it; then the last strong character or number at the level open, and the brackets
    // open at it, each after what decided the direction before it and before a strong character
    // of each direction it holds so far.
    [[nodiscard]] QString openers();

    // Characters that, given to Qt after the paragraph up to `end` (read on from here), read as what
    // follows does: what decides the direction after `end` at the level open there, however far
    // on it lies, with the brackets open there that the paragraph closes later (`closed`, found
    // once), each closed after the first strong character of each direction it holds past `end`;
    // then the isolates opened from `from` on that the paragraph closes later, closed again, each
    // followed by what decides the direction after it. What is found is kept for the next places
    // it holds for, so that reading on costs about the paragraph's length in all.
    [[nodiscard]] QString closers(qsizetype end, qsizetype from, const std::function<const Closes&()>& closed);

private:
    // A bracket open at a level (rule BD16) and what rule N0 resolves it by: the strong character
    // or number before it, and the first strong character of each direction after it.
    struct Bracket {
        char16_t closer = 0;
        qsizetype at = -1;
        qsizetype strong = -1;
        qsizetype number = -1;
        qsizetype leftToRight = -1;
        qsizetype rightToLeft = -1;
    };

    // What decides the direction of neutral characters after those read at one level: the last
    // strong character and the last number after it, or the start of the level's run; and the
    // brackets open in the run.
    struct Run {
        qsizetype strong = -1;
        qsizetype number = -1;
        char16_t start = 0; // a mark of the run's start direction, when it began after an embedding
        std::vector<Bracket> brackets;
    };

    struct Opened {
        char16_t opener;
        qsizetype at;
        int level;
        Run run;    // of what it holds
        Run before; // of the level around it, at its opening
    };

    [[nodiscard]] bool overridden() const;
    [[nodiscard]] int level() const { return stack.empty() ? baseLevel : stack.back().level; }
    [[nodiscard]] Run& run() { return stack.empty() ? baseRun : stack.back().run; }
    [[nodiscard]] QStringView characterAt(qsizetype i) const;
    [[nodiscard]] QString standIn(const Close& close) const;
    [[nodiscard]] QString standIn(const Run& run) const;
    [[nodiscard]] bool firstStrongIsRightToLeft(qsizetype from) const;
    // Whether strong character or number `at`, read in `run`, counts as right to left for rule N0.
    [[nodiscard]] bool readsRightToLeft(const Run& run, qsizetype at) const;
    // Whether what was read last at the level open reads right to left (the level's run start when
    // nothing strong was).
    [[nodiscard]] bool readsRightToLeftBefore() const;
    void strongRead(qsizetype at);
    void bracketRead(qsizetype at, char16_t c);
    void decide(qsizetype after, char16_t mark);
    void closed();
    void open(char16_t opener, qsizetype position, bool rightToLeft, bool isolate);
    void endParagraph();
    [[nodiscard]] static bool isIsolate(char16_t c);
    void read(qsizetype i);

    // What closers last found after a place, and up to where it holds.
    struct Ahead {
        qsizetype from = -1;
        qsizetype until = -1;
        std::size_t depth = 0;
        qsizetype innermost = -1;
        Close found;
    };
    // The first strong character of one direction at the level open after a place, looked for up to
    // `to` (none there when `first` is -1).
    struct FirstStrong {
        qsizetype from = -1;
        qsizetype to = -1;
        std::size_t depth = 0;
        qsizetype innermost = -1;
        qsizetype first = -1;
    };
    // The first strong character reading right to left (or not) after `end` up to `limit`, at the
    // level open at `end` (`atEnd`), isolates skipped.
    [[nodiscard]] qsizetype firstStrongAfter(const OpenFormatting& atEnd, qsizetype end, qsizetype limit, bool rightToLeft);

    QStringView paragraph;
    int baseLevel;
    qsizetype at = 0;
    std::vector<Opened> stack;
    Run baseRun;
    int overflowIsolates = 0;
    int overflowEmbeddings = 0;
    int validIsolates = 0;
    // Kept only when reading a whole paragraph for where its isolates close: by level, the
    // isolates closed there whose direction after is still to be decided.
    Closes* closes = nullptr;
    std::vector<std::vector<qsizetype>> pending;
    Ahead ahead;
    FirstStrong firstStrong[2]; // left to right, right to left
};

} // namespace kit
