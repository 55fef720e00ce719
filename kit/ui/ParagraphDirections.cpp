#include "kit/ui/ParagraphDirections.h"

#include "kit/core/Log.h"

#include <unicode/ubidi.h>

namespace kit {

namespace {
constexpr int kKnownParagraphs = 4096; // forgotten all at once when full

struct BidiDeleter {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using Bidi = std::unique_ptr<UBiDi, BidiDeleter>;

// Whether `text` holds a character that reads right to left, or may make others do so (Arabic
// digits, explicit embeddings and isolates). Without one, a left-to-right paragraph is one run.
bool mayReadRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x0590)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: break;
        }
    }
    return false;
}
} // namespace

struct ParagraphDirections::Paragraph {
    qsizetype start = 0;
    qsizetype end = 0;   // its separator, or the end of the text it was found in
    bool closed = false; // it ends in a separator: a text grown at its end keeps it as it is
    bool rightToLeft = false;
    QString text; // the text `bidi` reads, kept alive with it
    Bidi bidi;    // none when the paragraph is left to right throughout
};

const ParagraphDirections::Paragraph& ParagraphDirections::paragraphAt(const QString& text, qsizetype at)
{
    const QStringView view(text);
    // Separators are looked for only after the nearest paragraph known to start at or before `at`.
    qsizetype start = 0;
    qsizetype from = 0;
    if (auto next = paragraphs.upperBound(at); next != paragraphs.begin()) {
        const Paragraph& nearest = **std::prev(next);
        if (at <= nearest.end) {
            start = nearest.start;
            from = at;
        } else if (nearest.closed) {
            start = from = nearest.end + 1;
        } else { // grown since: a separator can only have come after its old end
            start = nearest.start;
            from = nearest.end;
        }
    }
    if (from < at) {
        const qsizetype separator = view.mid(from, at - from).lastIndexOf(QChar::LineSeparator);
        if (separator >= 0)
            start = from + separator + 1;
    }
    const auto known = paragraphs.constFind(start);
    std::shared_ptr<const Paragraph> before;
    if (known != paragraphs.constEnd()) {
        if ((*known)->closed || (*known)->end == text.size())
            return **known;
        before = *known;
    }
    // Only what was added since is looked at while the paragraph stays left to right.
    const qsizetype separator = view.indexOf(QChar::LineSeparator, before ? before->end : start);
    const qsizetype end = separator >= 0 ? separator : text.size();
    const QStringView paragraph = view.mid(start, end - start);
    auto found = std::make_shared<Paragraph>();
    found->start = start;
    found->end = end;
    found->closed = separator >= 0;
    const bool plain = before && !before->bidi && !before->rightToLeft
                           ? !mayReadRightToLeft(view.mid(before->end, end - before->end))
                           : !mayReadRightToLeft(paragraph);
    if (!plain) {
        found->rightToLeft = paragraph.isRightToLeft();
        found->text = text;
        UErrorCode status = U_ZERO_ERROR;
        found->bidi.reset(ubidi_openSized(int32_t(paragraph.size()), 0, &status));
        if (U_SUCCESS(status) && paragraph.size() <= std::numeric_limits<int32_t>::max())
            ubidi_setPara(found->bidi.get(), reinterpret_cast<const UChar*>(found->text.constData() + start),
                          int32_t(paragraph.size()), found->rightToLeft ? 1 : 0, nullptr, &status);
        if (U_FAILURE(status)) {
            qCWarning(lcKit) << "directions of a paragraph not resolved:" << u_errorName(status);
            found->bidi.reset();
        }
    }
    if (paragraphs.size() >= kKnownParagraphs)
        paragraphs.clear();
    auto& slot = paragraphs[start];
    slot = std::move(found);
    return *slot;
}

bool ParagraphDirections::rightToLeftAt(const QString& text, qsizetype at) { return paragraphAt(text, at).rightToLeft; }

std::vector<ParagraphDirections::Run> ParagraphDirections::runsOf(const QString& text, qsizetype start,
                                                                  qsizetype length)
{
    const Paragraph& paragraph = paragraphAt(text, start);
    if (length <= 0)
        return {};
    const int paragraphLevel = paragraph.rightToLeft ? 1 : 0;
    if (!paragraph.bidi)
        return {{start, length, paragraphLevel}};
    thread_local Bidi line;
    UErrorCode status = U_ZERO_ERROR;
    if (!line)
        line.reset(ubidi_open());
    const qsizetype from = start - paragraph.start;
    ubidi_setLine(paragraph.bidi.get(), int32_t(from), int32_t(from + length), line.get(), &status);
    if (U_FAILURE(status))
        return {{start, length, paragraphLevel}};
    std::vector<Run> runs;
    for (int32_t at = 0; at < int32_t(length);) {
        int32_t limit = 0;
        UBiDiLevel level = 0;
        ubidi_getLogicalRun(line.get(), at, &limit, &level);
        if (limit <= at)
            return {{start, length, paragraphLevel}};
        runs.push_back({start + at, limit - at, int(level)});
        at = limit;
    }
    return runs;
}

} // namespace kit
