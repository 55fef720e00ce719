#include "kit/text/WholeParagraphs.h"

#include "kit/text/LineBreaker.h"

#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kit {

namespace {
// A paragraph's lines as Qt breaks them: the direction `direction`, or from its first strong
// character.
QTextOption paragraphOption(Qt::TextFlag wrap, Qt::Alignment alignment, QStringView paragraph,
                            Qt::LayoutDirection direction = Qt::LayoutDirectionAuto)
{
    // Leading alignment is on the right of a right-to-left paragraph, as a text input aligns it
    // (Qt's layout itself never turns an alignment round); an explicit right or centre stays.
    const bool rightToLeft =
        direction == Qt::LayoutDirectionAuto ? paragraph.isRightToLeft() : direction == Qt::RightToLeft;
    Qt::Alignment qt = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    if (alignment & Qt::AlignHCenter)
        qt = Qt::AlignHCenter;
    else if (alignment & Qt::AlignRight)
        qt = Qt::AlignRight | Qt::AlignAbsolute;
    QTextOption option(qt);
    option.setWrapMode(wrap == Qt::TextWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(direction);
    return option;
}

double lineWidthLimit(double width) { return std::max(0.0, width); }

// Paragraphs laid out for drawing on this thread, by font, width, alignment and text: a screen's
// paragraphs, and not many more (a paragraph that grows while it streams leaves one behind each
// frame). The least recently drawn go first.
constexpr qsizetype kDrawnCharacters = 1 << 17;
struct DrawnLayout {
    std::shared_ptr<QTextLayout> layout;
    qint64 drawn = 0;
};
struct Drawn {
    QHash<QString, DrawnLayout> layouts;
    qsizetype characters = 0;
    qint64 clock = 0;
};

// What Qt is given for `span`: its openers, its text and its closers, on a line of their own so
// that they join no word of the text.
QString laidText(const WholeParagraphs::Span& span)
{
    if (span.openers.isEmpty() && span.closers.isEmpty())
        return span.text.toString();
    QString text = span.openers;
    text += span.text;
    if (!span.closers.isEmpty()) {
        text += QChar::LineSeparator;
        text += span.closers;
    }
    return text;
}

// `span` laid out in `layout` (between beginLayout and endLayout): false when Qt would not start a
// line after its openers and context.
bool startAfterContext(QTextLayout& layout, const WholeParagraphs::Span& span)
{
    const qsizetype before = span.openers.size() + span.context;
    return before == 0 || LineBreaker::firstLineOf(layout, before);
}

QTextLayout& laidOutForDrawing(const QFont& font, const QString& fontKey, const WholeParagraphs::Span& span,
                               double width, Qt::Alignment alignment)
{
    thread_local Drawn drawn;
    QString key = fontKey;
    key += QChar(0);
    key += QString::number(width, 'g', 17);
    key += QChar(0);
    key += QString::number(int(alignment & Qt::AlignHorizontal_Mask));
    key += QChar(0);
    key += QString::number(span.context);
    key += QChar(0);
    key += QString::number(int(span.direction));
    key += QChar(0);
    key += span.openers;
    key += QChar(0);
    key += span.closers;
    key += QChar(0);
    key += span.text;
    if (const auto found = drawn.layouts.find(key); found != drawn.layouts.end()) {
        found->drawn = ++drawn.clock;
        return *found->layout;
    }
    const QString text = laidText(span);
    while (!drawn.layouts.isEmpty() && drawn.characters + text.size() > kDrawnCharacters) {
        auto oldest = drawn.layouts.begin();
        for (auto it = drawn.layouts.begin(); it != drawn.layouts.end(); ++it) {
            if (it->drawn < oldest->drawn)
                oldest = it;
        }
        drawn.characters -= oldest->layout->text().size();
        drawn.layouts.erase(oldest);
    }
    LineBreaker::statsOfThisThread().laidOutToDraw += text.size();
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setTextOption(paragraphOption(Qt::TextWordWrap, alignment, span.text, span.direction));
    layout->beginLayout();
    if (startAfterContext(*layout, span)) {
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
            line.setLineWidth(lineWidthLimit(width));
    }
    layout->endLayout();
    drawn.characters += text.size();
    return *drawn.layouts.insert(key, {std::move(layout), ++drawn.clock})->layout;
}

// Where Qt may break a line of a text (its line-break opportunities), found once for the text.
class BreakOpportunities final {
public:
    explicit BreakOpportunities(QStringView text)
        : text(text)
    {
    }
    // Whether Qt may break after `from`, up to `to` included.
    [[nodiscard]] bool within(qsizetype from, qsizetype to)
    {
        if (!finder)
            finder.emplace(QTextBoundaryFinder::Line, text.data(), text.size());
        for (qsizetype i = to; i > from; --i) {
            finder->setPosition(i);
            if (finder->isAtBoundary())
                return true;
        }
        return false;
    }

private:
    QStringView text;
    std::optional<QTextBoundaryFinder> finder;
};

// Lays out `line` of `layout` at `limit` and gives the width it is measured at: the least width,
// in Qt's 64ths of a pixel, at which Qt lays it out the same. That is its natural width, or more
// where Qt needs more (the ink of a last glyph whose bearing Qt did not look at at the larger
// width, a whole pixel in the hinted faces; a line whose words read in both directions), found by
// laying the line out again. A line that overflows the limit is measured at the limit, but a single
// cluster wider than it keeps its natural width.
double measuredWidth(QTextLayout& layout, QTextLine& line, QStringView text, double limit, BreakOpportunities& breaks)
{
    line.setLineWidth(limit);
    const qsizetype start = line.textStart();
    const int length = line.textLength();
    const double natural = line.naturalTextWidth();
    if (natural > limit) {
        qsizetype end = start + length;
        while (end > start && (text.at(end - 1).isSpace() || text.at(end - 1) == QChar::LineSeparator))
            --end;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data() + start, end - start);
        const qsizetype first = graphemes.toNextBoundary();
        return first >= 0 && first < end - start ? limit : natural;
    }
    if (natural == limit)
        return natural;
    // A line with no place to break in it or at its end, nor a space ending it, was broken anywhere,
    // and is laid out again so: Qt, asked for words, would first look for the end of the word, which
    // in a text without spaces is its end, before breaking it anywhere all the same. (A line that
    // holds a place to break may end a word sooner when narrower: it is laid out as it was.)
    const qsizetype end = start + length;
    const bool last = end >= text.size();
    const QTextOption option = layout.textOption();
    const bool anywhere = !last && option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
                          && !(length > 0 && text.at(end - 1).isSpace()) && !breaks.within(start, end);
    if (anywhere) {
        QTextOption broken = option;
        broken.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(broken);
    }
    // Each width is laid out afresh: given a width it fits, Qt keeps a layout's last line as it
    // is, without looking at the ink of its last glyph, which a fresh layout counts.
    bool same = true;
    const auto keeps = [&](qint64 width) {
        if (last)
            line.setLineWidth(0);
        line.setLineWidth(double(width) / 64);
        return same = line.textLength() == length;
    };
    qint64 fits = qint64(std::floor(limit * 64));
    qint64 breaksOtherwise = qRound64(natural * 64);
    if (keeps(breaksOtherwise)) {
        fits = breaksOtherwise;
    } else {
        // Most often a pixel more.
        const qint64 guess = std::min(fits, breaksOtherwise + 64);
        if (guess - 1 > breaksOtherwise)
            (keeps(guess - 1) ? fits : breaksOtherwise) = guess - 1;
        if (fits > guess)
            (keeps(guess) ? fits : breaksOtherwise) = guess;
        while (fits - breaksOtherwise > 1) {
            const qint64 middle = (fits + breaksOtherwise) / 2;
            (keeps(middle) ? fits : breaksOtherwise) = middle;
        }
    }
    if (!same)
        keeps(fits); // the next line starts where this one ends
    if (anywhere)
        layout.setTextOption(option);
    return double(fits) / 64;
}

void draw(QPainter& painter, const QTextLine& line, QPointF origin)
{
    line.draw(&painter, QPointF(origin.x(), origin.y() - line.y() - line.ascent()));
}

// A kept layout may be held by the copies of a text on several threads: one draws from it at a time.
std::mutex& drawingLockOf(const QTextLayout* layout)
{
    static std::array<std::mutex, 16> locks;
    return locks[std::hash<const QTextLayout*>()(layout) % locks.size()];
}
} // namespace

bool WholeParagraphs::breakLines(const QFont& font, const Span& span, double width,
                                 const std::function<void(qsizetype, qsizetype, double)>& take,
                                 std::shared_ptr<QTextLayout>* kept)
{
    if (span.text.size() == span.context) {
        take(0, 0, 0);
        return true;
    }
    const QString text = laidText(span);
    auto made = std::make_shared<QTextLayout>(text, font);
    QTextLayout& layout = *made;
    layout.setTextOption(paragraphOption(Qt::TextWordWrap, Qt::AlignLeft, span.text, span.direction));
    // A layout kept keeps its glyphs too: drawing its lines then shapes nothing again (Qt measures
    // a colour emoji by decoding its picture each time it shapes it). But a tab drawn from the glyphs
    // kept stands where Qt placed it while breaking, which is not always where Qt's drawing of a
    // layout without them places it: a paragraph with a tab is laid out again to be drawn.
    const bool keeping = kept && span.openers.isEmpty() && span.context == 0 && span.closers.isEmpty()
                         && !span.text.contains(QLatin1Char('\t'));
    layout.setCacheEnabled(keeping);
    layout.beginLayout();
    if (!startAfterContext(layout, span)) {
        layout.endLayout();
        return false;
    }
    const qsizetype before = span.openers.size() + span.context;
    const qsizetype closers = span.openers.size() + span.text.size(); // where they start
    BreakOpportunities breaks(text);
    for (QTextLine line = layout.createLine(); line.isValid() && line.textStart() < closers; line = layout.createLine()) {
        const double measured = measuredWidth(layout, line, text, lineWidthLimit(width), breaks);
        take(line.textStart() - before, std::min<qsizetype>(line.textLength(), closers - line.textStart()), measured);
    }
    layout.endLayout();
    if (keeping)
        *kept = std::move(made);
    return true;
}

bool WholeParagraphs::drawKeptLine(QPainter& painter, const QFont& font, QTextLayout& layout, int index, double width,
                                   Qt::Alignment alignment, QPointF origin)
{
    // Broken with the paragraph's leading alignment, which tells its direction (its text is not
    // read again for each line drawn): drawn so when that is the alignment asked for.
    const Qt::Alignment kept = layout.textOption().alignment();
    const Qt::LayoutDirection direction = kept == Qt::AlignLeft ? Qt::LeftToRight : Qt::RightToLeft;
    if (paragraphOption(Qt::TextWordWrap, alignment, {}, direction).alignment() != kept)
        return false;
    std::lock_guard drawing(drawingLockOf(&layout));
    if (index < 0 || index >= layout.lineCount())
        return true;
    layout.setFont(font);
    QTextLine line = layout.lineAt(index);
    // A line placed from the right takes the width it is drawn at (measuring left it at the width
    // it was measured at); its breaks are the same, its glyphs kept.
    if (kept != Qt::AlignLeft && line.width() != lineWidthLimit(width))
        line.setLineWidth(lineWidthLimit(width));
    draw(painter, line, origin);
    return true;
}

void WholeParagraphs::drawLine(QPainter& painter, const QFont& font, const QString& fontKey, const Span& span,
                               int index, double width, Qt::Alignment alignment, QPointF origin)
{
    if (span.text.size() == span.context)
        return;
    QTextLayout& layout = laidOutForDrawing(font, fontKey, span, width, alignment);
    const int at = index + (span.openers.size() + span.context > 0 ? 1 : 0);
    if (index >= 0 && at < layout.lineCount())
        draw(painter, layout.lineAt(at), origin);
}

void WholeParagraphs::drawOneLine(QPainter& painter, const QFont& font, const QString& text, double width,
                                  Qt::Alignment alignment, QPointF origin, Qt::LayoutDirection direction)
{
    if (text.isEmpty())
        return;
    QTextLayout layout(text, font);
    layout.setTextOption(paragraphOption(Qt::TextSingleLine, alignment, text, direction));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(lineWidthLimit(width));
    layout.endLayout();
    draw(painter, line, origin);
}

} // namespace kit
