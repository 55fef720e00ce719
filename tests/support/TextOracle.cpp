#include "support/TextOracle.h"

#include "kit/text/LineBreaker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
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
    switch (below(random, 4)) {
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

// A paragraph longer than the line breaker breaks whole at once: prose, words without spaces,
// Chinese, or words with emoji.
QString longParagraph(Random& random)
{
    const int length = 1100 + below(random, 2000);
    QString text;
    const int kind = below(random, 4);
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

} // namespace

QString generated(std::uint32_t seed)
{
    Random random(seed);
    // Now and then cut anywhere, as a streamed answer is: inside a pair or a sequence too.
    const bool cut = oneIn(random, 6);
    const auto cutAnywhere = [&](QString text) {
        return cut && !text.isEmpty() ? text.left(1 + below(random, int(text.size()))) : text;
    };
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

QString withSeparators(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

// Each paragraph of `s` laid out whole at `width`, in order, with where it starts.
template <class Take> void eachParagraph(const kit::Font& font, const QString& s, double width, Qt::Alignment alignment, Take take)
{
    qsizetype start = 0;
    for (const QString& paragraph : s.split(QChar::LineSeparator)) {
        QTextLayout layout(paragraph, font.toQt());
        layout.setTextOption(paragraphOption(alignment, true, paragraph));
        layout.beginLayout();
        if (paragraph.isEmpty()) {
            layout.endLayout();
            take(layout, paragraph, start, true);
        } else {
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(std::max(0.0, width));
            layout.endLayout();
            take(layout, paragraph, start, false);
        }
        start += paragraph.size() + 1;
    }
}
} // namespace

Breaks qtBreaks(const kit::Font& font, const QString& text, double width)
{
    Breaks breaks;
    if (text.isEmpty())
        return breaks;
    eachParagraph(font, withSeparators(text), width, Qt::AlignLeft,
                  [&](QTextLayout& layout, const QString& paragraph, qsizetype start, bool empty) {
                      if (empty) {
                          breaks.lines.append({start, 0});
                          breaks.widths.append(0);
                          return;
                      }
                      for (int i = 0; i < layout.lineCount(); ++i) {
                          const QTextLine line = layout.lineAt(i);
                          breaks.lines.append({start + line.textStart(), line.textLength()});
                          breaks.widths.append(kit::LineBreaker::lineWidth(
                              QStringView(paragraph).mid(line.textStart(), line.textLength()), line.naturalTextWidth(),
                              std::max(0.0, width)));
                      }
                  });
    return breaks;
}

QImage qtDrawn(const kit::Font& font, const QString& text, const kit::Rect& area, Qt::Alignment alignment, int maxLines,
               const QColor& color, QSize canvas)
{
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    const QString s = withSeparators(text);
    if (s.isEmpty())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    const Breaks breaks = qtBreaks(font, text, area.width);
    const double h = font.lineHeight();
    const qsizetype shown =
        maxLines > 0 ? std::min<qsizetype>(maxLines, breaks.lines.size()) : breaks.lines.size();
    const bool cut = shown < breaks.lines.size();
    int row = 0;
    eachParagraph(font, s, area.width, alignment, [&](QTextLayout& layout, const QString&, qsizetype, bool empty) {
        const int count = empty ? 1 : layout.lineCount();
        for (int i = 0; i < count && row < shown; ++i, ++row) {
            const double baseline = area.y + row * h + font.baseline();
            QTextLayout elided;
            QTextLine line;
            if (cut && row + 1 == shown) {
                // The rest of the text on one line, elided by Qt.
                const qsizetype from = breaks.lines.at(row).start;
                // Its line breaks as spaces, and U+009C too, which Qt's eliding takes for the end
                // of a text's first variant.
                QString rest = s.mid(from).replace(QChar::LineSeparator, QLatin1Char(' ')).replace(QChar(0x9C), QLatin1Char(' '));
                rest = QFontMetricsF(font.toQt()).elidedText(rest, Qt::ElideRight, area.width);
                if (rest.isEmpty())
                    continue;
                elided.setText(rest);
                elided.setFont(font.toQt());
                elided.setTextOption(paragraphOption(alignment, false, rest));
                elided.beginLayout();
                line = elided.createLine();
                line.setLineWidth(area.width);
                elided.endLayout();
            } else if (empty) {
                continue;
            } else {
                line = layout.lineAt(i);
            }
            line.draw(&painter, QPointF(area.x, baseline - line.y() - line.ascent()));
        }
    });
    return picture;
}

QImage fontDrawn(const kit::Font& font, const QString& text, const kit::Rect& area, Qt::Alignment alignment,
                 int maxLines, const QColor& color, QSize canvas)
{
    QImage picture(canvas, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    font.drawText(painter, text, area, alignment | Qt::AlignTop, maxLines, color);
    return picture;
}

bool sameWithinAPixel(const QImage& a, const QImage& b)
{
    if (a == b)
        return true;
    constexpr int kTolerance = 48; // of 255, in grey
    const auto near = [](const QImage& from, const QImage& to) {
        for (int y = 0; y < from.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(from.constScanLine(y));
            const auto* other = reinterpret_cast<const QRgb*>(to.constScanLine(y));
            for (int x = 0; x < from.width(); ++x) {
                const int grey = qGray(row[x]);
                bool found = false;
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = x + dx >= 0 && x + dx < to.width() && std::abs(grey - qGray(other[x + dx])) <= kTolerance;
                if (!found)
                    return false;
            }
        }
        return true;
    };
    return a.size() == b.size() && near(a, b) && near(b, a);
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
