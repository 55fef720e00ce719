// The text layer: any UTF-16 (lone surrogates, controls, marks, every script, whether a face here
// draws it or not) at any width, size and line limit, measured, broken, drawn and elided, now and
// then a huge paragraph; a text grown at its end and its lines kept for another layout. Never a fault; the measure stays within
// what was asked.
#include "FuzzCheck.h"

#include "kit/text/Font.h"
#include "kit/text/LineBreaker.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace {
QGuiApplication* application = nullptr;

// Reads `count` bytes of the input as a number, and moves past them (zero past the end).
quint32 take(const uint8_t*& data, size_t& size, size_t count)
{
    quint32 value = 0;
    for (size_t i = 0; i < count; ++i) {
        value = (value << 8) | (size > 0 ? *data : 0);
        if (size > 0) {
            ++data;
            --size;
        }
    }
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt warns for each face it looks at for a script no face draws: millions of lines.
    qputenv("QT_LOGGING_RULES", "qt.*=false;talqo.*=false");
    application = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const double width = double(take(data, size, 2)) / 16;  // 0 to 4096 points, in sixteenths
    const double points = 1 + double(take(data, size, 1) % 48);
    const int maxLines = int(take(data, size, 1) % 5);
    const quint32 flags = take(data, size, 1);
    const Qt::Alignment alignment = flags % 3 == 0 ? Qt::AlignLeft : flags % 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size_t(text.size()) * 2);
    // Now and then repeated past the length of a paragraph that Qt is given a window at a time.
    if (flags >= 224 && !text.isEmpty())
        text = text.repeated(kit::LineBreaker::kHugeParagraph / text.size() + 1);

    const kit::Font font = kit::Font::systemFont(points, kit::Font::Weight(flags / 3 % 4));
    const kit::Rect measured = font.boundingRect(text, {width, kit::Font::kUnlimited}, maxLines);
    FUZZ_CHECK(std::isfinite(measured.width) && std::isfinite(measured.height));
    FUZZ_CHECK(measured.width >= 0 && measured.height >= 0);
    FUZZ_CHECK(maxLines == 0 || measured.height <= maxLines * font.lineHeight() + 1e-6);
    FUZZ_CHECK(text.isEmpty() == (measured.height == 0));

    // Grown at its end, as a streamed answer grows, with its lines kept.
    kit::Font::KeptLines kept;
    (void)font.boundingRect(text.left(text.size() / 2), {width, kit::Font::kUnlimited}, 0, kept);
    const kit::Rect grown = font.boundingRect(text, {width, kit::Font::kUnlimited}, 0, kept);
    FUZZ_CHECK(maxLines != 0 || grown == measured);

    QImage canvas(96, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    font.drawText(painter, text, {-3.5, 2.25, width, measured.height}, alignment, maxLines, Qt::black);
    font.drawText(painter, text, {0, 0, measured.width, measured.height}, alignment | Qt::AlignTop, maxLines, Qt::black);
    return 0;
}
