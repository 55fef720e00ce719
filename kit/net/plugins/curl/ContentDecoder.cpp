#include "ContentDecoder.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace {

// As many codings as curl itself undoes in one chain: more is a way to spend a client's memory.
constexpr size_t kMaxCodings = 5;
constexpr size_t kOutputBytes = 16 * 1024;

} // namespace

class ContentDecoder::Stage {
public:
    virtual ~Stage() = default;
    // Decodes what it is given, handing each piece on; bytes after the stream's end are ignored.
    virtual Outcome push(QByteArrayView input, const Sink& out) = 0;
    bool ended = false;
};

namespace {

using Outcome = ContentDecoder::Outcome;
using Sink = ContentDecoder::Sink;

class ZlibStage final : public ContentDecoder::Stage {
public:
    explicit ZlibStage(bool gzip) : gzip(gzip) {}
    ~ZlibStage() override
    {
        if (started)
            inflateEnd(&stream);
    }

    Outcome push(QByteArrayView input, const Sink& out) override
    {
        if (ended)
            return Outcome::Ok;
        if (!started) {
            // "deflate" is meant to be zlib-wrapped, yet some servers send the bare stream: the
            // first two bytes tell which (a zlib header is a multiple of 31 naming method 8).
            head.append(input.data(), input.size());
            if (!gzip && head.size() < 2)
                return Outcome::Ok;
            const auto b0 = quint8(head[0]);
            const bool wrapped = gzip || ((b0 & 0x0F) == 8 && ((b0 << 8) | quint8(head[1])) % 31 == 0);
            const int windowBits = gzip ? MAX_WBITS + 16 : (wrapped ? MAX_WBITS : -MAX_WBITS);
            if (inflateInit2(&stream, windowBits) != Z_OK)
                return Outcome::Corrupt;
            started = true;
            const QByteArray first = std::exchange(head, {});
            return inflateSome(first, out);
        }
        return inflateSome(input, out);
    }

private:
    Outcome inflateSome(QByteArrayView input, const Sink& out)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = uInt(input.size());
        unsigned char buffer[kOutputBytes];
        for (;;) {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            const int result = inflate(&stream, Z_NO_FLUSH);
            const size_t made = sizeof buffer - stream.avail_out;
            if (made > 0 && !out(QByteArrayView(reinterpret_cast<const char*>(buffer), qsizetype(made))))
                return Outcome::Stopped;
            if (result == Z_STREAM_END) {
                ended = true;
                return Outcome::Ok;
            }
            if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0))
                return Outcome::Ok; // wants more input
            if (result != Z_OK)
                return Outcome::Corrupt;
        }
    }

    const bool gzip;
    z_stream stream{};
    bool started = false;
    QByteArray head;
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage() : state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    ~BrotliStage() override { BrotliDecoderDestroyInstance(state); }

    Outcome push(QByteArrayView input, const Sink& out) override
    {
        if (ended)
            return Outcome::Ok;
        if (!state)
            return Outcome::Corrupt;
        size_t available = size_t(input.size());
        auto* next = reinterpret_cast<const uint8_t*>(input.data());
        uint8_t buffer[kOutputBytes];
        for (;;) {
            size_t room = sizeof buffer;
            uint8_t* into = buffer;
            const BrotliDecoderResult result = BrotliDecoderDecompressStream(state, &available, &next, &room, &into, nullptr);
            const size_t made = sizeof buffer - room;
            if (made > 0 && !out(QByteArrayView(reinterpret_cast<const char*>(buffer), qsizetype(made))))
                return Outcome::Stopped;
            switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                ended = true;
                return Outcome::Ok;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return Outcome::Ok;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            default:
                return Outcome::Corrupt;
            }
        }
    }

private:
    BrotliDecoderState* const state;
};

class ZstdStage final : public ContentDecoder::Stage {
public:
    ZstdStage() : stream(ZSTD_createDStream()) {}
    ~ZstdStage() override { ZSTD_freeDStream(stream); }

    // A body may hold several frames: it is whole when the last one given has ended.
    Outcome push(QByteArrayView input, const Sink& out) override
    {
        if (!stream)
            return Outcome::Corrupt;
        ZSTD_inBuffer in{input.data(), size_t(input.size()), 0};
        char buffer[kOutputBytes];
        while (in.pos < in.size || frameOpen) {
            ZSTD_outBuffer into{buffer, sizeof buffer, 0};
            const size_t result = ZSTD_decompressStream(stream, &into, &in);
            if (ZSTD_isError(result))
                return Outcome::Corrupt;
            if (into.pos > 0 && !out(QByteArrayView(buffer, qsizetype(into.pos))))
                return Outcome::Stopped;
            frameOpen = result != 0;
            ended = !frameOpen;
            // Output not full: everything decodable from this input is out.
            if (into.pos < into.size && in.pos == in.size)
                break;
        }
        return Outcome::Ok;
    }

private:
    ZSTD_DStream* const stream;
    bool frameOpen = false;
};

} // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::forCodings(const QByteArray& contentEncoding, QString* error)
{
    std::unique_ptr<ContentDecoder> decoder(new ContentDecoder);
    const QList<QByteArray> codings = contentEncoding.split(',');
    // Applied in the order listed: undone last first.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (decoder->stages.size() == kMaxCodings) {
            *error = QStringLiteral("the reply's body is encoded more than %1 times").arg(kMaxCodings);
            return nullptr;
        }
        if (coding == "gzip" || coding == "x-gzip")
            decoder->stages.push_back(std::make_unique<ZlibStage>(true));
        else if (coding == "deflate")
            decoder->stages.push_back(std::make_unique<ZlibStage>(false));
        else if (coding == "br")
            decoder->stages.push_back(std::make_unique<BrotliStage>());
        else if (coding == "zstd")
            decoder->stages.push_back(std::make_unique<ZstdStage>());
        else {
            *error = QStringLiteral("the reply's body has an unknown encoding: %1").arg(QString::fromLatin1(coding.left(64)));
            return nullptr;
        }
    }
    if (decoder->stages.empty())
        return nullptr;
    return decoder;
}

ContentDecoder::~ContentDecoder() = default;

ContentDecoder::Outcome ContentDecoder::decode(QByteArrayView input, const Sink& sink)
{
    if (input.isEmpty())
        return Outcome::Ok;
    began = true;
    return pass(0, input, sink);
}

ContentDecoder::Outcome ContentDecoder::pass(size_t stage, QByteArrayView input, const Sink& sink)
{
    if (stage == stages.size())
        return sink(input) ? Outcome::Ok : Outcome::Stopped;
    Outcome inner = Outcome::Ok;
    const Outcome outer = stages[stage]->push(input, [&](QByteArrayView piece) {
        inner = pass(stage + 1, piece, sink);
        return inner == Outcome::Ok;
    });
    return inner != Outcome::Ok ? inner : outer;
}

bool ContentDecoder::whole() const
{
    return !began || std::all_of(stages.cbegin(), stages.cend(), [](const auto& stage) { return stage->ended; });
}
