#pragma once
#include <QByteArray>
#include <QStringList>

// `data` in one HTTP content coding: "gzip", "deflate" (zlib-wrapped), "br" or "zstd", whole.
QByteArray compressed(const QByteArray& data, const QByteArray& coding);
// `data` in one coding as a stream cut right after all of it was flushed: every byte of `data`
// decodes from it, and the stream's end never comes.
QByteArray compressedWithoutEnd(const QByteArray& data, const QByteArray& coding);
// `pieces` in the codings of a Content-Encoding value ("gzip, br": gzip applied first), each
// stage flushed after each piece (so each piece decodes whole once its bytes are in), the streams
// ended after the last. `rawDeflate`: deflate as a bare stream, without its zlib wrapping.
QByteArray compressedInFlushes(const QList<QByteArray>& pieces, const QByteArray& codings, bool rawDeflate = false);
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
