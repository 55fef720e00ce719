#pragma once
#include <QChar>
#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace kit {

// What Qt makes of a grapheme cluster laid out alone: its advance, and whether it is a colour emoji
// drawn from its picture. Measured once per font and thread, as Qt decodes a colour emoji's picture
// each time it measures one.
class EmojiClusters final {
public:
    struct Cluster {
        qint64 advance = 0; // in Qt's 1/64 units
        bool colourEmoji = false;
        // Drawn from its picture among other text: it uses the colour emoji face, and nothing of it
        // reaches outside its advance (a sequence Qt draws as several pictures, as well as one).
        bool pictured = false;
        // Which kind of stand-in such a cluster takes when it shares a line with other text: a
        // character that breaks lines with its neighbours as the cluster does (EmojiStandIns). None
        // where no character breaks as it does.
        QChar standIn;
        qsizetype glyphs = 0; // how many glyphs Qt shapes it into
    };
    static constexpr int kKnownClusters = 4096; // per font

    // `cluster` in `font` (whose key is `fontKey`), as Qt lays it out alone.
    [[nodiscard]] static Cluster measure(const QFont& font, const QString& fontKey, const QString& cluster);
    // Whether a regional indicator (half of a flag) starts at `at`.
    [[nodiscard]] static bool regionalIndicatorAt(QStringView text, qsizetype at);
    // Whether the face pairs the run of flag letters `run` two by two from its start, as grapheme
    // clusters do (flags side by side), where it could pair them as it has flags ("U", Japan, Japan,
    // France): one glyph per two letters when shaped whole.
    [[nodiscard]] static bool pairedAsClusters(const QFont& font, const QString& fontKey, QStringView run);
    // Could the cluster starting with `c` be a colour emoji? A quick look that spares prose the rest.
    [[nodiscard]] static bool mayBeEmoji(QChar c)
    {
        return c.isHighSurrogate() || (c.unicode() >= 0x2000 && c.unicode() < 0x3300);
    }
    // The clusters of a text one after another as the face shapes them: Qt's grapheme clusters,
    // but flag letters two by two from the start of their run. After another emoji Qt's clusters
    // leave a run's first letter alone and pair the rest from its second, while the face, shaping the
    // run whole, draws a flag of the first two: a cluster measured or drawn alone must be the flag.
    class Walk final {
    public:
        explicit Walk(QStringView text);
        // The end of the next cluster; -1 after the last.
        qsizetype next();

    private:
        QStringView text;
        QTextBoundaryFinder graphemes;
        qsizetype at = 0;
    };
    // Lays out the whole of `layout`'s text on one line, however wide, and gives that line.
    static QTextLine aloneOnALine(QTextLayout& layout);
};

} // namespace kit
