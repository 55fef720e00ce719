/*
 * Undoes each Content-Encoding stage in reverse order, feeding zlib, brotli and zstd one input
 * byte at a time so that a cut stream still yields every byte it can. Each stage's Whole, Cut or
 * Damaged result is folded into the overall state.
 */
#include "ReferenceDecoding.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace {

using State = ReferenceDecoding::State;

struct Stage {
    QByteArray out;
    State state = State::Cut;
};

Stage zlibStage(const QByteArray& in, bool gzip, bool raw)
{
    Stage done;
    z_stream stream{};
    // In the window bits, +16 makes zlib expect a gzip header, a negative value a bare deflate
    // stream, and plain MAX_WBITS a zlib wrapper.
    if (inflateInit2(&stream, gzip ? MAX_WBITS + 16 : (raw ? -MAX_WBITS : MAX_WBITS)) != Z_OK) {
        done.state = State::Damaged;
        return done;
    }
    char buffer[64 * 1024];
    bool ended = false;
    qsizetype at = 0;
    while (at < in.size() && done.state != State::Damaged) {
        if (ended) {
            // Only another gzip member may follow.
            if (!gzip || quint8(in[at]) != 0x1f || (at + 1 < in.size() && quint8(in[at + 1]) != 0x8b)) {
                done.state = State::Damaged;
                break;
            }
            if (at + 1 == in.size())
                break; // half the next member's magic
            inflateReset(&stream);
            ended = false;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData() + at));
        stream.avail_in = 1;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            done.out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (result == Z_OK && stream.avail_out == 0);
        // avail_in is 0 when inflate took the byte; a byte left over at Z_STREAM_END is not
        // counted, and is checked on the next pass as what follows the stream.
        at += 1 - qsizetype(stream.avail_in);
        if (result == Z_STREAM_END)
            ended = true;
        else if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_in > 0)
            done.state = State::Damaged;
    }
    inflateEnd(&stream);
    if (done.state != State::Damaged)
        done.state = ended && at == in.size() ? State::Whole : State::Cut;
    return done;
}

Stage brotliStage(const QByteArray& in)
{
    Stage done;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    uint8_t buffer[64 * 1024];
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    auto* next = reinterpret_cast<const uint8_t*>(in.constData());
    size_t left = size_t(in.size());
    // Each round gives brotli one more byte: `available` starts at 1 and is taken out of `left`,
    // and whatever the decoder did not consume is added back.
    while (left > 0 && result != BROTLI_DECODER_RESULT_ERROR && result != BROTLI_DECODER_RESULT_SUCCESS) {
        size_t available = 1;
        --left;
        do {
            size_t room = sizeof buffer;
            uint8_t* into = buffer;
            result = BrotliDecoderDecompressStream(state, &available, &next, &room, &into, nullptr);
            done.out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - room));
        } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
        left += available;
    }
    BrotliDecoderDestroyInstance(state);
    // Success with bytes still left means something follows the stream's end.
    if (result == BROTLI_DECODER_RESULT_ERROR || (result == BROTLI_DECODER_RESULT_SUCCESS && left > 0))
        done.state = State::Damaged;
    else
        done.state = result == BROTLI_DECODER_RESULT_SUCCESS ? State::Whole : State::Cut;
    return done;
}

Stage zstdStage(const QByteArray& in)
{
    Stage done;
    ZSTD_DStream* stream = ZSTD_createDStream();
    char buffer[64 * 1024];
    // ZSTD_decompressStream returns 0 only once a frame is fully decoded and flushed, so `hint`
    // after the last byte tells Whole from Cut.
    size_t hint = 1; // not at a frame's end
    for (qsizetype at = 0; at < in.size(); ++at) {
        ZSTD_inBuffer from{in.constData() + at, 1, 0};
        do {
            ZSTD_outBuffer into{buffer, sizeof buffer, 0};
            hint = ZSTD_decompressStream(stream, &into, &from);
            if (ZSTD_isError(hint))
                break;
            done.out.append(buffer, qsizetype(into.pos));
            // Output that did not fill the buffer, with the byte consumed, means nothing more is
            // pending for that byte.
            if (into.pos < into.size && from.pos == from.size)
                break;
        } while (true);
        if (ZSTD_isError(hint)) {
            done.state = State::Damaged;
            break;
        }
    }
    ZSTD_freeDStream(stream);
    if (done.state != State::Damaged)
        done.state = hint == 0 ? State::Whole : State::Cut;
    return done;
}

} // namespace

ReferenceDecoding::ReferenceDecoding(const QByteArray& arrived, const QByteArray& codings, bool rawDeflate)
{
    decoded = arrived;
    if (arrived.isEmpty())
        return;
    QList<QByteArray> applied = codings.split(',');
    // Codings are listed in the order they were applied, so "gzip, br" runs brotli first and then
    // gzip.
    std::reverse(applied.begin(), applied.end()); // undone last first
    for (const QByteArray& name : applied) {
        const QByteArray coding = name.trimmed();
        Stage stage;
        if (coding == "gzip" || coding == "deflate")
            stage = zlibStage(decoded, coding == "gzip", rawDeflate);
        else if (coding == "br")
            stage = brotliStage(decoded);
        else if (coding == "zstd")
            stage = zstdStage(decoded);
        else
            stage.state = State::Damaged;
        decoded = stage.out;
        // Damaged always wins; Cut replaces only Whole, so a later Cut never hides an earlier
        // Damaged.
        if (stage.state == State::Damaged || (stage.state == State::Cut && state == State::Whole))
            state = stage.state;
    }
}
