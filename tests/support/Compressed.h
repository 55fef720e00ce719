#pragma once
#include <QByteArray>
#include <QStringList>

// `data` in one HTTP content coding: "gzip", "deflate" (zlib-wrapped), "br" or "zstd", whole.
QByteArray compressed(const QByteArray& data, const QByteArray& coding);
// The codings compressed() makes.
inline const QList<QByteArray> kContentCodings{"gzip", "deflate", "br", "zstd"};

// `head`, then `pattern` over and over for about `mebibytes` MiB, in the codings of a
// Content-Encoding value ("gzip, zstd, gzip": the first applied first). The first coding is one
// compressed mebibyte repeated, so that a gigabyte takes a few kilobytes and milliseconds to make
// (zstd: a frame per mebibyte); the others compress the result whole.
QByteArray compressedFlood(const QByteArray& head, const QByteArray& pattern, qint64 mebibytes, const QByteArray& codings);

// A zstd frame of `bytes` zero bytes (a multiple of 128 KiB) in run-length blocks, whose header
// claims a window of 2^windowLog bytes and no content size: four bytes per 128 KiB.
QByteArray zstdZeros(qint64 bytes, int windowLog);
// `data` as one zstd frame whose header claims a window of 2^windowLog bytes.
QByteArray zstdWithWindow(const QByteArray& data, int windowLog);

// Compressed bodies of a gigabyte or so of zero bytes, small on the wire: each coding, chains,
// five zstd stages with windows at the 8 MiB a client takes and over it, a stream that goes on
// after its end, and a gigabyte of skipped zstd frames. `overBound` is what a failure at the
// reply's bound says; the others say why they fail.
struct CompressionBomb {
    QByteArray name;
    QByteArray codings;
    QByteArray packed;
    QString reason;
};
QList<CompressionBomb> compressionBombs(const QString& overBound);
// Each bomb as a row over http and then https, in the columns "scheme" (RawReplyServer::Scheme),
// "codings", "packed" and "reason".
void addCompressionBombRows(const QList<CompressionBomb>& bombs);

// What undoing any of them may cost: the process's peak memory (a 16 MiB body, five stages'
// windows, and room for a sanitizer's bookkeeping) and the longest wait of an event loop.
inline constexpr qint64 kMaxDecodingPeakBytes = qint64(160) << 20;
inline constexpr qint64 kMaxDecodingStallMs = 500;
