#include "support/TextOracle.h"

#include "kit/core/Locale.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace textoracle {

namespace {

using Random = std::mt19937;

int below(Random& random, int n) { return int(random() % std::uint32_t(n)); }
bool oneIn(Random& random, int n) { return below(random, n) == 0; }

QString fromCodePoint(char32_t c) { return QString::fromUcs4(&c, 1); }

QString pick(Random& random, const QStringList& list) { return list.at(below(random, int(list.size()))); }

// A run of `count` characters from `first` to `last`.
QString charactersFrom(Random& random, char32_t first, char32_t last, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += fromCodePoint(first + char32_t(below(random, int(last - first + 1))));
    return text;
}

QString latinWord(Random& random)
{
    static const QStringList accented = {QStringLiteral("é"), QStringLiteral("ü"), QStringLiteral("ß"),
                                         QStringLiteral("ñ"), QStringLiteral("ø"), QStringLiteral("ł")};
    QString word;
    const int letters = 1 + below(random, 11);
    for (int i = 0; i < letters; ++i)
        word += oneIn(random, 12) ? pick(random, accented) : QString(QChar(u'a' + below(random, 26)));
    if (oneIn(random, 5))
        word[0] = word[0].toUpper();
    if (oneIn(random, 6))
        word += pick(random, {QStringLiteral("."), QStringLiteral(","), QStringLiteral("!"), QStringLiteral("?"),
                              QStringLiteral("%"), QStringLiteral(":"), QStringLiteral(")"), QStringLiteral("\"")});
    return word;
}

QString digits(Random& random, char32_t zero) { return charactersFrom(random, zero, zero + 9, 1 + below(random, 6)); }

QString chinese(Random& random)
{
    static const QString punctuation = QStringLiteral("，。！？「」、：；（）");
    QString text = charactersFrom(random, 0x4E00, 0x4FFF, 1 + below(random, 8));
    if (oneIn(random, 3))
        text += punctuation.at(below(random, int(punctuation.size())));
    return text;
}

QString arabic(Random& random)
{
    QString word = charactersFrom(random, 0x0627, 0x064A, 2 + below(random, 7));
    if (oneIn(random, 4))
        word += charactersFrom(random, 0x064B, 0x0652, 1); // a vowel mark
    return word;
}

QString hebrew(Random& random) { return charactersFrom(random, 0x05D0, 0x05EA, 2 + below(random, 6)); }

// Scripts this machine may have no face for: each shaped by Qt's box engine then.
QString otherScript(Random& random)
{
    static const QStringList words = {
        QStringLiteral("नमस्ते दुनिया"),  // Devanagari
        QStringLiteral("হ্যালো বিশ্ব"),    // Bengali
        QStringLiteral("வணக்கம் உலகம்"), // Tamil
        QStringLiteral("ગુજરાતી"),        // Gujarati
        QStringLiteral("മലയാളം"),         // Malayalam
        QStringLiteral("ދިވެހި"),          // Thaana
        QStringLiteral("ភាសាខ្មែរ"),        // Khmer
        QStringLiteral("ܠܫܢܐ ܣܘܪܝܝܐ"),   // Syriac
        QStringLiteral("සිංහල"),          // Sinhala
        QStringLiteral("తెలుగు"),          // Telugu
        QStringLiteral("ଓଡ଼ିଆ"),           // Oriya
        QStringLiteral("ਪੰਜਾਬੀ"),          // Gurmukhi
        QStringLiteral("ქართული"),        // Georgian
        QStringLiteral("Ελληνικά"),       // Greek
        QStringLiteral("русский"),        // Cyrillic
    };
    return pick(random, words);
}

QString withMarks(Random& random)
{
    QString text = QString(QChar(u'a' + below(random, 26)));
    const int marks = 1 + below(random, 5);
    text += charactersFrom(random, 0x0300, 0x036F, marks);
    return text;
}

// Two to five pictographs of any kind, emoji or not (U+1F642 U+1F479 U+200D U+1F5BE), each now and
// then with a selector or a skin tone, mostly joined: sequences no font has a glyph for.
QString joinedPictographs(Random& random)
{
    static const char32_t ranges[][2] = {
        {0x1F300, 0x1F5FF}, {0x1F600, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
        {0x2600, 0x26FF},   {0x2700, 0x27BF},   {0x1F000, 0x1F02F}, {0x1F0A0, 0x1F0FF}, {0x1F700, 0x1F77F},
        {0x2190, 0x21FF},   {0x2B00, 0x2BFF},
    };
    if (oneIn(random, 6))
        return QStringLiteral("\U0001F642\U0001F479\u200D\U0001F5BE");
    QString text;
    const int count = 2 + below(random, 4);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !oneIn(random, 4))
            text += QChar(0x200D);
        const auto& range = ranges[below(random, int(std::size(ranges)))];
        text += charactersFrom(random, range[0], range[1], 1);
        switch (below(random, 8)) {
        case 0: text += QChar(0xFE0F); break;
        case 1: text += QChar(0xFE0E); break;
        case 2: text += fromCodePoint(0x1F3FB + char32_t(below(random, 5))); break;
        default: break;
        }
    }
    return text;
}

QString emoji(Random& random)
{
    static const QStringList single = {
        QStringLiteral("😀"), QStringLiteral("🎉"), QStringLiteral("🚀"), QStringLiteral("✨"), QStringLiteral("🙂"),
        QStringLiteral("❤️"), QStringLiteral("☺"), QStringLiteral("☺️"), QStringLiteral("✌︎"), QStringLiteral("1️⃣"),
        QStringLiteral("#️⃣"), QStringLiteral("👍🏽"), QStringLiteral("👋🏿"), QStringLiteral("🏳️‍🌈"),
        QStringLiteral("👩‍👩‍👧‍👦"), QStringLiteral("👨🏽‍💻"), QStringLiteral("🧑‍🤝‍🧑"), QStringLiteral("🏴‍☠️"),
        QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿"),                 // a tag sequence
        QStringLiteral("🀀"), QStringLiteral("🜀"), // no face here draws these
        QStringLiteral("🙂\uFE0E"),
        QStringLiteral("A") + QChar(0xDC69) + QStringLiteral("\u200D👩\u200D👧"), // its first unit overwritten
    };
    switch (below(random, 5)) {
    case 4: return joinedPictographs(random);
    case 0: {
        // A run of one to nine flag letters, now and then joined.
        QString run;
        const int letters = 1 + below(random, 9);
        for (int i = 0; i < letters; ++i) {
            if (i > 0 && oneIn(random, 8))
                run += QChar(0x200D);
            run += fromCodePoint(0x1F1E6 + char32_t(below(random, 26)));
        }
        return run;
    }
    case 1: return pick(random, single) + pick(random, single);
    default: return pick(random, single);
    }
}

QString newline(Random& random)
{
    return pick(random, {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u0085"),
                         QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\u000B"),
                         QStringLiteral("\u000C"), QStringLiteral("\n\n")});
}

// Explicit directional formatting: matched, unmatched or nested.
QString explicitMarks(Random& random, const std::function<QString()>& inside)
{
    static const QList<QChar> embeddings = {QChar(0x202A), QChar(0x202B), QChar(0x202D), QChar(0x202E)};
    static const QList<QChar> isolates = {QChar(0x2066), QChar(0x2067), QChar(0x2068)};
    const QChar pdf(0x202C);
    const QChar pdi(0x2069);
    switch (below(random, 4)) {
    case 0: return QString(pick(random, {QString(pdf), QString(pdi)}));                 // unmatched close
    case 1: return QString(oneIn(random, 2) ? embeddings.at(below(random, 4)) : isolates.at(below(random, 3))); // open
    case 2: {
        // Nested, from a few levels to past Qt's deepest.
        const int depth = 1 + below(random, oneIn(random, 3) ? 130 : 8);
        QString opened;
        QString closed;
        for (int i = 0; i < depth; ++i) {
            const bool isolate = oneIn(random, 2);
            opened += isolate ? isolates.at(below(random, 3)) : embeddings.at(below(random, 4));
            closed.prepend(isolate ? pdi : pdf);
            if (oneIn(random, 3))
                opened += inside() + QLatin1Char(' ');
        }
        return opened + inside() + closed;
    }
    default: {
        const bool isolate = oneIn(random, 2);
        const QChar open = isolate ? isolates.at(below(random, 3)) : embeddings.at(below(random, 4));
        return open + inside() + QLatin1Char(' ') + inside() + (isolate ? pdi : pdf);
    }
    }
}

QString control(Random& random)
{
    switch (below(random, 7)) {
    case 0: return QString(QChar(char16_t(1 + below(random, 8))));      // C0
    case 1: return QString(QChar(char16_t(0x0E + below(random, 0x11)))); // C0
    case 2: return QString(QChar(char16_t(0x80 + below(random, 0x20)))); // C1
    case 3: return QString(QChar(char16_t(0x0600 + below(random, 6))));  // Arabic number signs
    case 4: return QStringLiteral("\u180E");
    case 5: return pick(random, {QStringLiteral("\u200E"), QStringLiteral("\u200F"), QStringLiteral("\u061C")});
    default:
        return pick(random, {QStringLiteral("\t"), QStringLiteral("\u00AD"), QStringLiteral("\u200B"),
                             QStringLiteral("\u200C"), QStringLiteral("\u200D"), QStringLiteral("\u2060"),
                             QStringLiteral("\uFEFF"), QStringLiteral("\U0001D173"), QStringLiteral("\U0001D17A"),
                             QStringLiteral("\u00A0"), QStringLiteral("\u3000"), QStringLiteral("\u2069"),
                             QString(QChar(0xD83D)), QString(QChar(0xDE00)) /* lone surrogates */});
    }
}

// One token of a text; `rare` characters (controls, marks, explicit formatting) one time in `rare`.
QString token(Random& random, int rare)
{
    const auto plain = [&] {
        switch (below(random, 10)) {
        case 0: case 1: case 2: return latinWord(random);
        case 3: return chinese(random);
        case 4: return arabic(random);
        case 5: return hebrew(random);
        case 6: return digits(random, oneIn(random, 3) ? 0x0660 : U'0');
        case 7: return emoji(random);
        case 8: return oneIn(random, 2) ? otherScript(random) : withMarks(random);
        default: return latinWord(random) + QLatin1Char(' ') + digits(random, U'0') + QStringLiteral(".5%");
        }
    };
    if (oneIn(random, rare))
        return oneIn(random, 2) ? control(random) : explicitMarks(random, plain);
    return plain();
}

// A paragraph over a thousand characters: prose, words without spaces, Chinese, words with emoji,
// or a run of one letter with a ligature in it. Half of them reach past 4,096 or 8,192 characters,
// where Qt cuts a run of one script and direction into items (a run without spaces costs Qt its
// length squared: those stop after 4,096).
QString longParagraph(Random& random)
{
    const int kind = below(random, 5);
    const bool unbroken = kind == 1 || kind == 4;
    int length = 1100 + below(random, 2000);
    if (oneIn(random, 2))
        length = (unbroken || oneIn(random, 2) ? 4096 : 8192) - 200 + below(random, 800);
    QString text;
    if (kind == 4) {
        text = QString(length, QLatin1Char('a'));
        text.insert(below(random, length), QStringLiteral("fi"));
        return text;
    }
    while (text.size() < length) {
        switch (kind) {
        case 0: text += latinWord(random) + QLatin1Char(' '); break;
        case 1: text += latinWord(random); break;
        case 2: text += chinese(random); break;
        default: text += (oneIn(random, 3) ? emoji(random) : latinWord(random)) + QLatin1Char(' '); break;
        }
    }
    return text;
}

// A paragraph past 16,384 characters, which a layer may give Qt a window at a time: an embedding,
// override or isolate opened near its start and closed near its end, around prose of words,
// digits, punctuation, right-to-left words and emoji; now and then another opened inside. A
// Hebrew word comes every few words and a Latin one between any two others, so that what the
// README lets windows differ by (a run of one script and direction past 4,096 characters, of
// characters of no script past 32) stays out.
QString hugeParagraph(Random& random)
{
    static const QList<QChar> opens = {QChar(0x202A), QChar(0x202B), QChar(0x202D), QChar(0x202E),
                                       QChar(0x2066), QChar(0x2067), QChar(0x2068)};
    const QChar open = opens.at(below(random, int(opens.size())));
    const QChar close = open.unicode() >= 0x2066 ? QChar(0x2069) : QChar(0x202C);
    QString unit = latinWord(random) + QLatin1Char(' ') + hebrew(random) + QLatin1Char(' ');
    for (int i = 0, words = 1 + below(random, 3); i < words; ++i) {
        switch (below(random, 3)) {
        case 0: unit += digits(random, U'0') + QStringLiteral(", "); break;
        case 1: unit += emoji(random) + QLatin1Char(' '); break;
        default: unit += hebrew(random) + QLatin1Char(' '); break;
        }
        unit += latinWord(random) + QLatin1Char(' ');
    }
    QString body = unit.repeated(16400 / int(unit.size()) + 1 + below(random, 40));
    if (oneIn(random, 3)) {
        // A second level opened past the first window and left open.
        const qsizetype at = 5000 + below(random, 6000);
        body.insert(at, opens.at(below(random, int(opens.size()))));
    }
    return QStringLiteral("ab ") + open + body + close + QStringLiteral(" cd");
}

// `paragraph` (a huge one) now and then with what decides directions across long stretches of it:
// bracket pairs around hundreds of characters (rule N0), paragraph separators (which end open
// formatting) and runs of Greek accents (neutral, with a script) longer than a window's context,
// each put in after a space. Drawn from a random source of its own, so that the rest of the text is
// the one the seed always gave.
QString acrossWindows(QString paragraph, Random& random)
{
    if (oneIn(random, 2))
        return paragraph;
    const auto afterSpace = [&](qsizetype from, qsizetype to) {
        from = std::clamp<qsizetype>(from, 0, paragraph.size());
        const qsizetype space = paragraph.indexOf(QLatin1Char(' '), from);
        return space >= 0 && space < to ? space + 1 : qsizetype(-1);
    };
    static const QStringList opens = {QStringLiteral("("), QStringLiteral("["), QStringLiteral("{")};
    static const QStringList closes = {QStringLiteral(")"), QStringLiteral("]"), QStringLiteral("}")};
    for (int i = 0, pairs = below(random, 5); i < pairs; ++i) {
        const qsizetype open = afterSpace(below(random, int(paragraph.size())), paragraph.size());
        const qsizetype close = open < 0 ? -1 : afterSpace(open + 100 + below(random, 1400), paragraph.size());
        if (close < 0)
            continue;
        const int kind = below(random, 3);
        paragraph.insert(close, closes.at(kind));
        paragraph.insert(open, opens.at(kind));
    }
    // Not after an override: Qt draws the lines after a paragraph separator that ends an override
    // otherwise than its own layout of the same characters without what came before (left open).
    const bool overridden = paragraph.size() > 3 && (paragraph.at(3) == QChar(0x202D) || paragraph.at(3) == QChar(0x202E));
    for (int i = 0, separators = overridden ? 0 : below(random, 3); i < separators; ++i) {
        const qsizetype at = afterSpace(below(random, int(paragraph.size())), paragraph.size());
        if (at >= 0)
            paragraph.insert(at, QChar(QChar::ParagraphSeparator));
    }
    if (oneIn(random, 2)) {
        const qsizetype at = afterSpace(below(random, int(paragraph.size())), paragraph.size());
        if (at >= 0)
            paragraph.insert(at, charactersFrom(random, 0x0384, 0x0385, 33 + below(random, 40)) + QLatin1Char(' '));
    }
    return paragraph;
}

} // namespace

QString generated(std::uint32_t seed, bool acrossWindowsToo)
{
    Random random(seed);
    // Now and then cut anywhere, as a streamed answer is: inside a pair or a sequence too.
    const bool cut = oneIn(random, 6);
    const auto cutAnywhere = [&](QString text) {
        return cut && !text.isEmpty() ? text.left(1 + below(random, int(text.size()))) : text;
    };
    if (oneIn(random, 20)) {
        Random across(seed ^ 0x9E3779B9u);
        const QString paragraph = hugeParagraph(random);
        return cutAnywhere(acrossWindowsToo ? acrossWindows(paragraph, across) : paragraph);
    }
    if (oneIn(random, 8))
        return cutAnywhere(longParagraph(random));
    const int rare = oneIn(random, 3) ? 3 : 12;
    const int tokens = 1 + below(random, oneIn(random, 4) ? 12 : 60);
    QString text;
    for (int i = 0; i < tokens; ++i) {
        text += token(random, rare);
        if (oneIn(random, 9))
            text += newline(random);
        else if (!oneIn(random, 6))
            text += oneIn(random, 10) ? QStringLiteral("  ") : QStringLiteral(" ");
    }
    return cutAnywhere(text);
}


const QList<double>& applicationSizes()
{
    // What the application gives Font::systemFont, from the tab bar's titles to the largest title.
    static const QList<double> sizes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22};
    return sizes;
}

const QList<kit::Font::Weight>& weights()
{
    using W = kit::Font::Weight;
    static const QList<W> all = {W::Regular, W::Medium, W::Semibold, W::Bold};
    return all;
}

QString weightName(kit::Font::Weight weight)
{
    switch (weight) {
    case kit::Font::Weight::Regular: return QStringLiteral("Regular");
    case kit::Font::Weight::Medium: return QStringLiteral("Medium");
    case kit::Font::Weight::Semibold: return QStringLiteral("Semibold");
    case kit::Font::Weight::Bold: return QStringLiteral("Bold");
    }
    return {};
}

QFont qtFont(double size, kit::Font::Weight weight)
{
    // The README's table of faces by the first preferred language, then the faces for what those
    // two lack.
    const QString language = kit::Locale::preferredLanguages().value(0);
    const bool cjkFirst = language.startsWith(QLatin1String("zh")) || language.startsWith(QLatin1String("ja"))
                          || language.startsWith(QLatin1String("ko"));
    const bool traditional = language.contains(QLatin1String("zh-Hant")) && !language.contains(QLatin1String("zh-Hans"));
    const QString cjk = traditional ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC");
    const QString latin = QStringLiteral("Open Sans");
    QFont font;
    font.setFamilies({cjkFirst ? cjk : latin, cjkFirst ? latin : cjk, QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(std::max(1, int(std::lround(size))));
    switch (weight) {
    case kit::Font::Weight::Regular: font.setWeight(QFont::Normal); break;
    case kit::Font::Weight::Medium: font.setWeight(QFont::Medium); break;
    case kit::Font::Weight::Semibold: font.setWeight(QFont::DemiBold); break;
    case kit::Font::Weight::Bold: font.setWeight(QFont::Bold); break;
    }
    return font;
}

double lineHeight(double size) { return std::max(1.0, double(std::lround(size))) * 1.2; }

double baseline(double size) { return lineHeight(size) * 0.8; }

namespace {
// Leading alignment on the right of a right-to-left paragraph, as a text input aligns it.
QTextOption paragraphOption(Qt::Alignment alignment, bool wrap, const QString& paragraph)
{
    Qt::Alignment qt = paragraph.isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    if (alignment & Qt::AlignHCenter)
        qt = Qt::AlignHCenter;
    else if (alignment & Qt::AlignRight)
        qt = Qt::AlignRight | Qt::AlignAbsolute;
    QTextOption option(qt);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    return option;
}

// The direction of a code point's first unit in `text`, the pair read whole.
QChar::Direction directionAt(QStringView text, qsizetype i)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::direction(QChar::surrogateToUcs4(text.at(i), text.at(i + 1)));
    return text.at(i).direction();
}

// The explicit formatting characters of `paragraph` before `at`, in order, from its last paragraph
// separator on (which ends them all): what is open at `at`, told again. A first strong isolate is
// given as the isolate its first strong character chooses (outside the isolates it holds, up to
// its close or a separator; none: left to right).
QString formattingBefore(QStringView paragraph, qsizetype at)
{
    QString found;
    for (qsizetype i = 0; i < at; ++i) {
        const char16_t c = paragraph.at(i).unicode();
        if (directionAt(paragraph, i) == QChar::DirB) {
            found.clear();
        } else if (c == 0x2068) {
            QChar chosen(0x2066);
            int depth = 0;
            for (qsizetype j = i + 1; j < paragraph.size(); ++j) {
                const char16_t d = paragraph.at(j).unicode();
                const QChar::Direction direction = directionAt(paragraph, j);
                if (d >= 0x2066 && d <= 0x2068)
                    ++depth;
                else if (d == 0x2069 && depth-- == 0)
                    break;
                else if (direction == QChar::DirB)
                    break;
                else if (depth == 0 && !paragraph.at(j).isLowSurrogate()
                         && (direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL)) {
                    chosen = QChar(direction == QChar::DirL ? 0x2066 : 0x2067);
                    break;
                }
            }
            found += chosen;
        } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            found += QChar(c);
        }
    }
    return found;
}

} // namespace

QString normalised(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

namespace {
// Each paragraph of `s` laid out whole at `width`, in order, with where it starts; `eachLine` is
// called on each line as it is made, before the next is.
template <class EachLine, class Take>
void eachParagraph(const QFont& font, const QString& s, double width, Qt::Alignment alignment, EachLine eachLine,
                   Take take)
{
    qsizetype start = 0;
    for (const QString& paragraph : s.split(QChar::LineSeparator)) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(paragraphOption(alignment, true, paragraph));
        layout.beginLayout();
        if (paragraph.isEmpty()) {
            layout.endLayout();
            take(layout, start, true);
        } else {
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(0.0, width));
                eachLine(line, paragraph, start);
            }
            layout.endLayout();
            take(layout, start, false);
        }
        start += paragraph.size() + 1;
    }
}

// Whether `line`, its trailing spaces left out, is a single grapheme cluster.
bool oneCluster(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && (line.at(end - 1).isSpace() || line.at(end - 1) == QChar::LineSeparator))
        --end;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.data(), end);
    const qsizetype first = graphemes.toNextBoundary();
    return first < 0 || first >= end;
}

// The width `line` (just made at `box`) is measured at, as qtLines states it.
double measuredWidth(QTextLine& line, const QString& paragraph, double box)
{
    const int length = line.textLength();
    const double natural = line.naturalTextWidth();
    if (natural > box)
        return oneCluster(QStringView(paragraph).mid(line.textStart(), length)) ? natural : box;
    // Each width is laid out afresh, as the first time: given a width it fits, Qt keeps a layout's
    // last line as it is, without looking at the ink of its last glyph, which a fresh layout counts.
    const bool last = line.textStart() + length >= paragraph.size();
    const auto layOutAt = [&](double width) {
        if (last)
            line.setLineWidth(0);
        line.setLineWidth(width);
    };
    const auto keeps = [&](double width) {
        layOutAt(width);
        return line.textLength() == length;
    };
    double measured = natural;
    if (!keeps(natural)) {
        qint64 fits = qint64(std::floor(box * 64));
        qint64 breaksOtherwise = qRound64(natural * 64);
        while (fits - breaksOtherwise > 1) {
            const qint64 middle = (fits + breaksOtherwise) / 2;
            (keeps(double(middle) / 64) ? fits : breaksOtherwise) = middle;
        }
        measured = double(fits) / 64;
    }
    layOutAt(box); // the next line starts where it ended
    return measured;
}
} // namespace

QList<Line> qtLines(const QFont& font, const QString& text, double width, bool measured)
{
    QList<Line> lines;
    if (text.isEmpty())
        return lines;
    const double box = std::max(0.0, width);
    eachParagraph(
        font, normalised(text), box, Qt::AlignLeft,
        [&](QTextLine& line, const QString& paragraph, qsizetype start) {
            const qsizetype at = start + line.textStart();
            const qsizetype length = line.textLength();
            lines.append({at, length, measured ? measuredWidth(line, paragraph, box) : 0.0});
        },
        [&](QTextLayout&, qsizetype start, bool empty) {
            if (empty)
                lines.append({start, 0, 0});
        });
    return lines;
}

Breaks qtBreaks(const kit::Font& font, const QString& text, double width)
{
    return {qtLines(qtFont(font.pointSize(), font.weight()), text, width, false)};
}

QImage qtDrawn(const QFont& font, double size, const QString& text, const kit::Rect& area, Qt::Alignment alignment,
               int maxLines, const QColor& color, QSize canvas)
{
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    const QString s = normalised(text);
    if (s.isEmpty())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    // Whether a line limit cuts the text, and where its last shown line starts.
    qsizetype lines = 0;
    qsizetype lastShownStart = 0;
    if (maxLines > 0) {
        const auto count = [&](qsizetype start) {
            if (lines++ == maxLines - 1)
                lastShownStart = start;
        };
        eachParagraph(
            font, s, area.width, alignment, [&](QTextLine& line, const QString&, qsizetype start) { count(start + line.textStart()); },
            [&](QTextLayout&, qsizetype start, bool empty) {
                if (empty)
                    count(start);
            });
    }
    const double h = lineHeight(size);
    const bool cut = maxLines > 0 && lines > maxLines;
    const auto visible = [&](qsizetype row) {
        const double top = area.y + double(row) * h;
        return top + 2 * h > 0 && top - h < canvas.height();
    };
    qsizetype row = 0;
    eachParagraph(
        font, s, area.width, alignment, [](QTextLine&, const QString&, qsizetype) {},
        [&](QTextLayout& layout, qsizetype, bool empty) {
            const int count = empty ? 1 : layout.lineCount();
            for (int i = 0; i < count && (maxLines <= 0 || row < maxLines); ++i, ++row) {
                if (!visible(row))
                    continue;
                const double y = area.y + double(row) * h + baseline(size);
                if (cut && row + 1 == maxLines) {
                    // The rest of the text on one line, elided by Qt: its line breaks as spaces, and
                    // U+009C too, which Qt's eliding takes for the end of a text's first variant;
                    // after the explicit formatting of its paragraph before it, and read in that
                    // paragraph's direction, as the lines above it are.
                    const qsizetype from = lastShownStart > 0 ? s.lastIndexOf(QChar::LineSeparator, lastShownStart - 1) + 1 : 0;
                    const qsizetype to = s.indexOf(QChar::LineSeparator, lastShownStart);
                    const QString paragraph = s.mid(from, to < 0 ? -1 : to - from);
                    QString rest = formattingBefore(paragraph, lastShownStart - from)
                                   + QString(s.mid(lastShownStart))
                                         .replace(QChar::LineSeparator, QLatin1Char(' '))
                                         .replace(QChar(0x9C), QLatin1Char(' '));
                    rest = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, area.width);
                    if (rest.isEmpty())
                        continue;
                    QTextLayout elided(rest, font);
                    QTextOption option = paragraphOption(alignment, false, paragraph);
                    option.setTextDirection(paragraph.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
                    elided.setTextOption(option);
                    elided.beginLayout();
                    QTextLine line = elided.createLine();
                    line.setLineWidth(area.width);
                    elided.endLayout();
                    line.draw(&painter, QPointF(area.x, y - line.y() - line.ascent()));
                } else if (!empty) {
                    const QTextLine line = layout.lineAt(i);
                    line.draw(&painter, QPointF(area.x, y - line.y() - line.ascent()));
                }
            }
        });
    return picture;
}

QString pictureDifference(const QImage& drawn, const QImage& expected, double top, double height, qsizetype lines)
{
    if (drawn.size() != expected.size())
        return QStringLiteral("a picture of another size");
    if (drawn == expected)
        return {};
    const int w = drawn.width();
    const auto pixel = [](const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; };
    const auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                         std::abs(qAlpha(a) - qAlpha(b))});
    };
    constexpr int kMostShift = 4;
    // Each row belongs to the line it lies in; ink above the first line or below the last (a mark
    // stacked high, a descender) to that line, and none where there are no lines.
    QList<int> owner(drawn.height(), -1);
    for (int y = 0; y < drawn.height() && lines > 0; ++y)
        owner[y] = int(std::clamp<double>(std::floor((double(y) + 0.5 - top) / height), 0, double(lines - 1)));
    for (qsizetype i = -1; i < lines; ++i) {
        QList<int> rows;
        for (int y = 0; y < drawn.height(); ++y)
            if (owner[y] == i && std::memcmp(drawn.constScanLine(y), expected.constScanLine(y), size_t(w) * 4) != 0)
                rows.append(y);
        if (rows.isEmpty())
            continue;
        if (i < 0)
            return QStringLiteral("drawn where Qt draws no line, in row %1").arg(rows.first());
        // The horizontal shift of the drawn line that best matches Qt's: the least sum of differences.
        qint64 best = -1;
        qint64 unshifted = 0;
        int bestShift = 0;
        for (const int shift : {0, -1, 1, -2, 2, -3, 3, -4, 4}) {
            qint64 sum = 0;
            for (const int y : rows)
                for (int x = kMostShift; x < w - kMostShift; ++x)
                    sum += distance(pixel(drawn, x + shift, y), pixel(expected, x, y));
            if (shift == 0)
                unshifted = sum;
            if (best < 0 || sum < best) {
                best = sum;
                bestShift = shift;
            }
        }
        // Named a shift where shifting matches much better; any differing line fails either way.
        if (bestShift != 0 && best * 2 < unshifted)
            return QStringLiteral("line %1 drawn %2 px to the %3").arg(i).arg(std::abs(bestShift))
                .arg(bestShift > 0 ? QStringLiteral("right") : QStringLiteral("left"));
        int most = 0;
        int differing = 0;
        for (const int y : rows)
            for (int x = 0; x < w; ++x) {
                const int d = distance(pixel(drawn, x, y), pixel(expected, x, y));
                most = std::max(most, d);
                differing += d > 0 ? 1 : 0;
            }
        return QStringLiteral("line %1 drawn otherwise: %2 pixels differ, by up to %3 of 255").arg(i).arg(differing).arg(most);
    }
    return {};
}

QString spelled(const QString& text)
{
    QString out;
    for (char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7F)
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("<%1>").arg(QString::number(quint32(c), 16).toUpper());
    }
    return out;
}

} // namespace textoracle
