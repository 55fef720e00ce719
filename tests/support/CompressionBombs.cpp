/*
 * Builds the compression-bomb cases, turns them into QTest data rows, serves the current row's
 * body and measures what decoding it costs. compressionBombs() makes the bodies.
 * addCompressionBombRows() must run in a `_data()` function so that serveCompressionBomb() can
 * read the "codings", "packed" and "scheme" columns of the row being run. A DecodingCost lives
 * from before the request until the check, holding the address-space cap and the memory and stall
 * measures over that span.
 */
#include "CompressionBombs.h"
#include "RawReplyServer.h"

#include <QtTest>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

} // namespace

QList<CompressionBomb> compressionBombs(const QString& overBound)
{
    const QByteArray zero(1, '\0');
    // 1 << 30 is one gigabyte of zeros; window log 23 is an 8 MiB window and 27 is 128 MiB. The
    // loop wraps each frame four more times, so there are five zstd stages, one for each coding in
    // `five`.
    QByteArray fiveZstd = zstdZeros(qint64(1) << 30, 23);
    QByteArray fiveWideZstd = zstdZeros(qint64(1) << 30, 27);
    for (int stage = 1; stage < 5; ++stage) {
        fiveZstd = zstdWithWindow(fiveZstd, 23);
        fiveWideZstd = zstdWithWindow(fiveWideZstd, 27);
    }
    const QByteArray five("zstd, zstd, zstd, zstd, zstd");
    // A skippable zstd frame of a mebibyte: a decoder reads past it and makes nothing of it.
    QByteArray skipped("\x50\x2a\x4d\x18\xf8\xff\x0f\x00", 8);
    // The 8 header bytes plus kMebibyte - 8 zeros make each frame exactly one mebibyte, so
    // repeating it 1024 times in compressedFlood gives a gigabyte of frames that decode to
    // nothing.
    skipped += QByteArray(qsizetype(kMebibyte - 8), '\0');
    // Each entry is name, Content-Encoding value, body and reason. The gzip and deflate floods are
    // 256 MiB of zeros, and the br, zstd and chained ones are 1024 MiB.
    return {
        {"gzip", "gzip", compressedFlood({}, zero, 256, "gzip"), overBound},
        {"deflate", "deflate", compressedFlood({}, zero, 256, "deflate"), overBound},
        {"br", "br", compressedFlood({}, zero, 1024, "br"), overBound},
        {"zstd", "zstd", compressedFlood({}, zero, 1024, "zstd"), overBound},
        {"gzip, zstd, gzip", "gzip, zstd, gzip", compressedFlood({}, zero, 1024, "gzip, zstd, gzip"), overBound},
        {"br, deflate", "br, deflate", compressedFlood({}, zero, 1024, "br, deflate"), overBound},
        {"five zstd stages, 8 MiB windows", five, fiveZstd, overBound},
        {"five zstd stages, 128 MiB windows", five, fiveWideZstd, QStringLiteral("window over 8 MiB")},
        // Its stream ends, and the stages outside it go on making a gigabyte.
        {"deflate ended, then zeros, in zstd and gzip", "deflate, zstd, gzip",
         compressed(compressed(compressed("hello", "deflate"), "zstd") + zstdZeros(qint64(1) << 30, 23), "gzip"),
         QStringLiteral("goes on after its end")},
        {"zstd with a gigabyte of skipped frames, in gzip", "zstd, gzip",
         compressedFlood(compressed("hello", "zstd"), skipped, 1024, "gzip"), QStringLiteral("far more than it decodes to")},
    };
}

// Columns must exist before any row is added. All http rows come first, then the https rows with
// ", https" added to the name, so the bomb "gzip" gives the rows "gzip" and "gzip, https".
void addCompressionBombRows(const QList<CompressionBomb>& bombs)
{
    QTest::addColumn<RawReplyServer::Scheme>("scheme");
    QTest::addColumn<QByteArray>("codings");
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<QString>("reason");
    for (const auto& [scheme, suffix] :
         {std::pair{RawReplyServer::Scheme::Http, ""}, std::pair{RawReplyServer::Scheme::Https, ", https"}}) {
        for (const CompressionBomb& bomb : bombs)
            QTest::addRow("%s%s", bomb.name.constData(), suffix) << scheme << bomb.codings << bomb.packed << bomb.reason;
    }
}

std::unique_ptr<RawReplyServer> serveCompressionBomb(const QByteArray& contentType)
{
    // QTest::qData looks up the current row's column by name and type. The types must match those
    // given in addCompressionBombRows, and this works only while a data-driven test function runs.
    const QByteArray codings = *static_cast<const QByteArray*>(QTest::qData("codings", qMetaTypeId<QByteArray>()));
    const QByteArray packed = *static_cast<const QByteArray*>(QTest::qData("packed", qMetaTypeId<QByteArray>()));
    const auto scheme
        = *static_cast<const RawReplyServer::Scheme*>(QTest::qData("scheme", qMetaTypeId<RawReplyServer::Scheme>()));
    // The reply head carries no Content-Length, so under HTTP/1.1 the body runs until the
    // connection closes, which closeWhenSent makes happen once everything is sent.
    auto server = std::make_unique<RawReplyServer>(
        "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Encoding: " + codings + "\r\n\r\n" + packed,
        QByteArray(), scheme);
    server->closeWhenSent = true;
    return server->start() ? std::move(server) : nullptr;
}

// The ceiling is declared first, so it is built before `peak` and `stalls`. It allows 512 MiB (512
// << 20) above the address space in use at that moment.
DecodingCost::DecodingCost()
    : ceiling(qint64(512) << 20)
{
}

QString DecodingCost::overBounds() const
{
    QStringList over;
    // Reaching a bound exactly counts as over, because the comparisons use >=. The >> 20 shift
    // reports whole MiB, rounded down: 170.4 MiB of growth reads "170".
    if (peak.grownBytes() >= kMaxDecodingPeakBytes)
        over.append(QStringLiteral("peak memory grew %1 MiB").arg(peak.grownBytes() >> 20));
    if (stalls.longestStallMs() >= stallBoundMs())
        over.append(QStringLiteral("the event loop stalled %1 ms").arg(stalls.longestStallMs()));
    // With neither bound reached, the list is empty and the join gives an empty string, which
    // callers take as success.
    return over.join(QStringLiteral(", "));
}

QString DecodingCost::figures() const
{
    // Unlike overBounds(), this always reports both figures. It also shows the longest wall-clock
    // gap next to the counted stall, which is what is held to the bound.
    return QStringLiteral("peak memory grew %1 MiB, longest stall %2 ms (bound %3 ms; %4 ms on the wall)")
        .arg(peak.grownBytes() >> 20)
        .arg(stalls.longestStallMs())
        .arg(stallBoundMs())
        .arg(stalls.longestGapMs());
}
