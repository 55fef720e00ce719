/*
 * Produces compressed HTTP bodies for tests in the gzip, deflate, br and zstd codings. The bodies
 * are complete streams, streams left without their end, streams cut into separately flushed
 * pieces, or small bodies that expand to many mebibytes. Whole streams come from one-shot library
 * calls. The other builders keep one encoder open across several flush calls, so each output can
 * be decoded up to that point. The expanding bodies repeat one compressed segment, and their
 * checksums are combined arithmetically instead of computed over the expanded data.
 */
#include "Compressed.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

QByteArray compressed(const QByteArray& data, const QByteArray& coding)
{
    if (coding == "gzip" || coding == "deflate") {
        z_stream stream{};
        // MAX_WBITS + 16 asks zlib for a gzip wrapper; plain MAX_WBITS gives the zlib wrapper.
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, coding == "gzip" ? MAX_WBITS + 16 : MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        // The buffer is sized by deflateBound so one Z_FINISH call can finish. Any result other
        // than Z_STREAM_END returns an empty array.
        QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
        out.truncate(qsizetype(stream.total_out));
        deflateEnd(&stream);
        return done ? out : QByteArray();
    }
    if (coding == "br") {
        // size goes in as the buffer's room and comes back as the number of bytes written, which
        // the truncate keeps.
        size_t size = BrotliEncoderMaxCompressedSize(size_t(data.size()));
        QByteArray out(qsizetype(size), '\0');
        if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size_t(data.size()),
                                   reinterpret_cast<const uint8_t*>(data.constData()), &size,
                                   reinterpret_cast<uint8_t*>(out.data())))
            return {};
        out.truncate(qsizetype(size));
        return out;
    }
    if (coding == "zstd") {
        QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))), '\0');
        // Compression level 3. The return is either the compressed length or an error code, which
        // ZSTD_isError tells apart.
        const size_t size = ZSTD_compress(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), 3);
        if (ZSTD_isError(size))
            return {};
        out.truncate(qsizetype(size));
        return out;
    }
    return {};
}

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

// Deflate's output for `input` with a full flush: byte-aligned, and the same for the same input
// whatever came before.
QByteArray deflateFlushed(z_stream& stream, const QByteArray& input, int flush)
{
    QByteArray out;
    char buffer[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = uInt(input.size());
    // A completely filled 64 KiB buffer may leave output pending, so deflate runs again until a
    // call leaves room.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

void appendLittleEndian(QByteArray& out, quint32 value)
{
    // Least significant byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray zlibFlood(const QByteArray& head, const QByteArray& unit, qint64 times, bool gzip)
{
    z_stream stream{};
    // Negative window bits give raw deflate with no wrapper, so the header and trailer below are
    // written by hand.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray opening = head.isEmpty() ? QByteArray() : deflateFlushed(stream, head, Z_FULL_FLUSH);
    // "first" is the unit's first encoding and "again" is one more unit. The output uses first
    // once and again times - 1 times, so times 64 gives first plus 63 copies.
    const QByteArray first = deflateFlushed(stream, unit, Z_FULL_FLUSH);
    const QByteArray again = deflateFlushed(stream, unit, Z_FULL_FLUSH);
    const QByteArray end = deflateFlushed(stream, QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    // Starts from the head's checksum and folds in the unit's checksum times times with zlib's
    // combine functions, so the expanded data is never built.
    const auto check = [&](auto sum, auto combine, uLong start) {
        uLong value = sum(start, reinterpret_cast<const Bytef*>(head.constData()), uInt(head.size()));
        const uLong ofUnit = sum(start, reinterpret_cast<const Bytef*>(unit.constData()), uInt(unit.size()));
        for (qint64 i = 0; i < times; ++i)
            value = combine(value, ofUnit, z_off_t(unit.size()));
        return quint32(value);
    };
    QByteArray out;
    if (gzip)
        out = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    else
        out = QByteArray("\x78\xda", 2);
    out += opening + first + again.repeated(times - 1) + end;
    if (gzip) {
        appendLittleEndian(out, check(crc32, crc32_combine, crc32(0, nullptr, 0)));
        // The gzip trailer is the CRC and then the uncompressed length, both little-endian; the
        // cast keeps the length modulo 2^32.
        appendLittleEndian(out, quint32(head.size() + times * unit.size()));
    } else {
        const quint32 adler = check(adler32, adler32_combine, adler32(0, nullptr, 0));
        // The zlib trailer holds the Adler-32 with its most significant byte first.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((adler >> shift) & 0xFF));
    }
    return out;
}

// `data` streamed into one zstd frame (a window of 2^windowLog bytes, 0: the default), ended or
// only flushed.
QByteArray zstdStreamed(const QByteArray& data, int windowLog, ZSTD_EndDirective directive)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Only a positive windowLog is set; 0 keeps the library's default.
    if (windowLog > 0)
        ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size())) + 64), '\0');
    ZSTD_inBuffer in{data.constData(), size_t(data.size()), 0};
    ZSTD_outBuffer into{out.data(), size_t(out.size()), 0};
    size_t left = 0;
    // compressStream2 returns how many bytes still wait to be flushed, so it is called until that
    // reaches 0 or an error comes back.
    do
        left = ZSTD_compressStream2(context, &into, &in, directive);
    while (left != 0 && !ZSTD_isError(left));
    ZSTD_freeCCtx(context);
    out.truncate(qsizetype(into.pos));
    return ZSTD_isError(left) ? QByteArray() : out;
}

QByteArray brotliFlood(const QByteArray& head, const QByteArray& unit, qint64 times)
{
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    // The largest standard window (16 MiB), as a hostile server would pick: the decoder fills a
    // ring buffer that large at a time.
    BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, BROTLI_MAX_WINDOW_BITS);
    // Loops until all input is taken and no output is pending; with FINISH it also waits for the
    // encoder to report the stream finished. A failed call returns an empty array.
    const auto encode = [state](const QByteArray& input, BrotliEncoderOperation operation) {
        QByteArray out;
        uint8_t buffer[64 * 1024];
        size_t available = size_t(input.size());
        auto* next = reinterpret_cast<const uint8_t*>(input.constData());
        do {
            size_t room = sizeof buffer;
            uint8_t* into = buffer;
            if (!BrotliEncoderCompressStream(state, operation, &available, &next, &room, &into, nullptr))
                return QByteArray();
            out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - room));
        } while (available > 0 || BrotliEncoderHasMoreOutput(state)
                 || (operation == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state)));
        return out;
    };
    QByteArray out = head.isEmpty() ? QByteArray() : encode(head, BROTLI_OPERATION_FLUSH);
    // Once the window holds a unit, each further one is the same few bytes.
    QByteArray last;
    qint64 done = 0;
    while (done < times) {
        const QByteArray segment = encode(unit, BROTLI_OPERATION_FLUSH);
        ++done;
        if (segment == last) {
            // The remaining units are added in one step. With times 10, if the third segment
            // equals the second, two are already in out and 8 copies are added, 10 in all.
            out += segment.repeated(times - done + 1);
            break;
        }
        out += segment;
        last = segment;
    }
    out += encode(QByteArray(), BROTLI_OPERATION_FINISH);
    BrotliEncoderDestroyInstance(state);
    return out;
}

QByteArray zstdFlood(const QByteArray& head, const QByteArray& unit, qint64 times)
{
    // Each unit is a complete frame of its own. A zstd decoder reads concatenated frames one after
    // another, so repeating the frame repeats the content.
    const QByteArray frame = compressed(unit, "zstd");
    return (head.isEmpty() ? QByteArray() : compressed(head, "zstd")) + frame.repeated(times);
}

} // namespace

QByteArray compressedWithoutEnd(const QByteArray& data, const QByteArray& coding)
{
    if (coding == "gzip" || coding == "deflate") {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, coding == "gzip" ? MAX_WBITS + 16 : MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        // A sync flush emits everything fed so far but writes no final block or trailer, so a
        // decoder gets all the data and never sees the end.
        const QByteArray out = deflateFlushed(stream, data, Z_SYNC_FLUSH);
        deflateEnd(&stream);
        return out;
    }
    if (coding == "br") {
        BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
        QByteArray out(qsizetype(BrotliEncoderMaxCompressedSize(size_t(data.size())) + 64), '\0');
        size_t available = size_t(data.size());
        auto* next = reinterpret_cast<const uint8_t*>(data.constData());
        size_t room = size_t(out.size());
        auto* into = reinterpret_cast<uint8_t*>(out.data());
        bool done = true;
        // Flushes and never finishes; the loop stops on a failed call, and the function then
        // returns empty.
        do
            done = BrotliEncoderCompressStream(state, BROTLI_OPERATION_FLUSH, &available, &next, &room, &into, nullptr);
        while (done && (available > 0 || BrotliEncoderHasMoreOutput(state)));
        BrotliEncoderDestroyInstance(state);
        // room now holds the unused space, so the written part is the buffer's size minus room.
        out.truncate(out.size() - qsizetype(room));
        return done ? out : QByteArray();
    }
    if (coding == "zstd")
        return zstdStreamed(data, 0, ZSTD_e_flush);
    return {};
}

QByteArray compressedFlood(const QByteArray& head, const QByteArray& pattern, qint64 mebibytes, const QByteArray& codings)
{
    // The pattern is repeated to about one mebibyte, so mebibytes counts units. "padding " (8
    // bytes) gives 131072 copies, exactly 1 MiB; a pattern over 1 MiB is used once.
    const QByteArray unit = pattern.repeated(std::max<qsizetype>(1, kMebibyte / pattern.size()));
    // Codings are listed in the order applied, as in a Content-Encoding header. "gzip, br" floods
    // in gzip, then brotli-compresses that whole result.
    const QList<QByteArray> applied = codings.split(',');
    const QByteArray first = applied.first().trimmed();
    QByteArray out;
    if (first == "gzip" || first == "deflate")
        out = zlibFlood(head, unit, mebibytes, first == "gzip");
    else if (first == "br")
        out = brotliFlood(head, unit, mebibytes);
    else if (first == "zstd")
        out = zstdFlood(head, unit, mebibytes);
    for (qsizetype i = 1; i < applied.size(); ++i)
        out = compressed(out, applied[i].trimmed());
    return out;
}

QByteArray zstdZeros(qint64 bytes, int windowLog)
{
    constexpr quint32 kBlock = 128 * 1024;
    // Magic number; no content size, not a single segment; the window's exponent.
    QByteArray out("\x28\xb5\x2f\xfd\x00", 5);
    // The window exponent is stored minus 10 in the upper bits: windowLog 27 writes 17 << 3, which
    // is 136.
    out.append(char((windowLog - 10) << 3));
    // Only whole 128 KiB blocks are written: 1 MiB gives 8 blocks, and a remainder under one block
    // is dropped.
    const qint64 blocks = bytes / kBlock;
    for (qint64 i = 0; i < blocks; ++i) {
        // Little-endian block header: last-block flag, type 1 (a run), size; then the byte.
        const quint32 header = (kBlock << 3) | (1 << 1) | (i == blocks - 1 ? 1 : 0);
        out.append(char(header & 0xFF)).append(char((header >> 8) & 0xFF)).append(char((header >> 16) & 0xFF)).append('\0');
    }
    return out;
}

QByteArray zstdWithWindow(const QByteArray& data, int windowLog)
{
    // Streamed without a length: the header names the window instead of the content's size.
    return zstdStreamed(data, windowLog, ZSTD_e_end);
}

namespace {

// Each piece in one coding, flushed after it (the last one ends the stream): one output per piece.
QList<QByteArray> flushedPieces(const QList<QByteArray>& pieces, const QByteArray& coding, bool rawDeflate)
{
    QList<QByteArray> out;
    if (coding == "gzip" || coding == "deflate") {
        z_stream stream{};
        // rawDeflate only changes "deflate"; gzip keeps its wrapper.
        const int windowBits = coding == "gzip" ? MAX_WBITS + 16 : (rawDeflate ? -MAX_WBITS : MAX_WBITS);
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        for (qsizetype i = 0; i < pieces.size(); ++i)
            out.append(deflateFlushed(stream, pieces[i], i + 1 == pieces.size() ? Z_FINISH : Z_SYNC_FLUSH));
        deflateEnd(&stream);
    } else if (coding == "br") {
        BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const BrotliEncoderOperation operation = i + 1 == pieces.size() ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH;
            QByteArray piece;
            uint8_t buffer[4096];
            size_t available = size_t(pieces[i].size());
            auto* next = reinterpret_cast<const uint8_t*>(pieces[i].constData());
            do {
                size_t room = sizeof buffer;
                uint8_t* into = buffer;
                // A failed call ends this piece with what was written so far.
                if (!BrotliEncoderCompressStream(state, operation, &available, &next, &room, &into, nullptr))
                    break;
                piece.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - room));
            } while (available > 0 || BrotliEncoderHasMoreOutput(state)
                     || (operation == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(state)));
            out.append(piece);
        }
        BrotliEncoderDestroyInstance(state);
    } else if (coding == "zstd") {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const ZSTD_EndDirective directive = i + 1 == pieces.size() ? ZSTD_e_end : ZSTD_e_flush;
            QByteArray piece(qsizetype(ZSTD_compressBound(size_t(pieces[i].size())) + 64), '\0');
            ZSTD_inBuffer in{pieces[i].constData(), size_t(pieces[i].size()), 0};
            ZSTD_outBuffer into{piece.data(), size_t(piece.size()), 0};
            size_t left = 0;
            do
                left = ZSTD_compressStream2(context, &into, &in, directive);
            while (left != 0 && !ZSTD_isError(left));
            piece.truncate(qsizetype(into.pos));
            out.append(piece);
        }
        ZSTD_freeCCtx(context);
    }
    return out;
}

} // namespace

QByteArray compressedInFlushes(const QList<QByteArray>& pieces, const QByteArray& codings, bool rawDeflate)
{
    QList<QByteArray> stage = pieces;
    // Each stage recodes every piece of the previous stage as a flushed piece of one new stream,
    // so the piece count is kept. With "gzip,br", three pieces become three gzip pieces, then
    // three brotli pieces.
    for (const QByteArray& coding : codings.split(','))
        stage = flushedPieces(stage, coding.trimmed(), rawDeflate);
    return stage.join();
}
