#include "ContentDecoder.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <utility>

namespace {

// As many codings as curl itself undoes in one chain: more is a way to spend a client's memory.
constexpr size_t kMaxCodings = 5;
// What one stage makes in one step; a stage's waiting input never holds much more.
constexpr size_t kStepBytes = 16 * 1024;
// zstd's window: 2^23, the 8 MiB a zstd content coding may use at most (RFC 9659).
constexpr int kZstdWindowLog = 23;
// How far a stage may run ahead of the one after it: that one's output twice over and this much
// more (a compressed block waiting whole, a header). Compressed text never comes near it.
constexpr qint64 kAheadBytes = 1024 * 1024;

constexpr char kDamaged[] = "the reply's compressed body is damaged";
constexpr char kAfterEnd[] = "the reply's compressed body goes on after its end";

} // namespace

class ContentDecoder::Stage {
public:
    struct Step {
        size_t read = 0;
        size_t made = 0;
        const char* damage = nullptr;
    };
    virtual ~Stage() = default;
    // Undoes some of `in` into `out` (`room` bytes, never 0); may make output with no input left
    // when it filled `out` the last time.
    virtual Step step(const char* in, size_t size, char* out, size_t room) = 0;
    bool ended = false;
};

struct ContentDecoder::Slot {
    std::unique_ptr<Stage> stage;
    QByteArray input;
    qsizetype offset = 0;
    bool full = false;    // its last step filled its output: it may hold more
    bool starved = false; // its last step moved nothing: it waits for more input
    qint64 made = 0;

    [[nodiscard]] bool hasWork() const { return !starved && (offset < input.size() || full); }
    void take(QByteArrayView bytes)
    {
        input.remove(0, std::exchange(offset, 0));
        input.append(bytes.data(), bytes.size());
        starved = false;
    }
};

namespace {

using Step = ContentDecoder::Stage::Step;

class ZlibStage final : public ContentDecoder::Stage {
public:
    explicit ZlibStage(bool gzip) : gzip(gzip) {}
    ~ZlibStage() override
    {
        if (started)
            inflateEnd(&stream);
    }

    Step step(const char* in, size_t size, char* out, size_t room) override
    {
        Step done;
        if (!started) {
            // "deflate" is meant to be zlib-wrapped, yet some servers send the bare stream: the
            // first two bytes tell which (a zlib header is a multiple of 31 naming method 8).
            if (!gzip && size < 2)
                return done;
            const auto b0 = quint8(in[0]);
            const bool wrapped = gzip || ((b0 & 0x0F) == 8 && ((b0 << 8) | quint8(in[1])) % 31 == 0);
            const int windowBits = gzip ? MAX_WBITS + 16 : (wrapped ? MAX_WBITS : -MAX_WBITS);
            if (inflateInit2(&stream, windowBits) != Z_OK) {
                done.damage = kDamaged;
                return done;
            }
            started = true;
        }
        if (ended && size > 0) {
            // Only another member may follow (its text comes next, as zcat reads it); what does not
            // start as one (31, 139) is no part of the body.
            if (!gzip || quint8(in[0]) != 0x1f || (size > 1 && quint8(in[1]) != 0x8b)) {
                done.damage = kAfterEnd;
                return done;
            }
            if (size < 2)
                return done; // the rest of its magic comes next
            inflateReset(&stream);
            ended = false;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream.avail_in = uInt(size);
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = uInt(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        done.read = size - stream.avail_in;
        done.made = room - stream.avail_out;
        if (result == Z_STREAM_END)
            ended = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            done.damage = kDamaged;
        return done;
    }

private:
    const bool gzip;
    z_stream stream{};
    bool started = false;
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage() : state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
        // The standard window, at most 16 MiB; large windows are no HTTP coding.
        if (state)
            BrotliDecoderSetParameter(state, BROTLI_DECODER_PARAM_LARGE_WINDOW, 0);
    }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(state); }

    Step step(const char* in, size_t size, char* out, size_t room) override
    {
        Step done;
        if (!state) {
            done.damage = kDamaged;
            return done;
        }
        if (ended && size > 0) {
            done.damage = kAfterEnd;
            return done;
        }
        size_t available = size;
        auto* next = reinterpret_cast<const uint8_t*>(in);
        size_t left = room;
        auto* into = reinterpret_cast<uint8_t*>(out);
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(state, &available, &next, &left, &into, nullptr);
        done.read = size - available;
        done.made = room - left;
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            ended = true;
        else if (result == BROTLI_DECODER_RESULT_ERROR)
            done.damage = kDamaged;
        return done;
    }

private:
    BrotliDecoderState* const state;
};

class ZstdStage final : public ContentDecoder::Stage {
public:
    ZstdStage() : stream(ZSTD_createDStream())
    {
        if (stream && ZSTD_isError(ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, kZstdWindowLog))) {
            ZSTD_freeDStream(stream);
            stream = nullptr;
        }
    }
    ~ZstdStage() override { ZSTD_freeDStream(stream); }

    // A body may hold several frames: it has ended when the last one given has.
    Step step(const char* in, size_t size, char* out, size_t room) override
    {
        Step done;
        if (!stream) {
            done.damage = kDamaged;
            return done;
        }
        ZSTD_inBuffer from{in, size, 0};
        ZSTD_outBuffer into{out, room, 0};
        const size_t result = ZSTD_decompressStream(stream, &into, &from);
        done.read = from.pos;
        done.made = into.pos;
        if (ZSTD_isError(result)) {
            const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
            if (code == ZSTD_error_frameParameter_windowTooLarge)
                done.damage = "the reply's compressed body needs a window over 8 MiB";
            else if (code == ZSTD_error_prefix_unknown && ended)
                done.damage = kAfterEnd; // not another frame
            else
                done.damage = kDamaged;
            return done;
        }
        // 0: a frame ended and all of it is out; a call that moved nothing tells nothing new.
        if (result == 0)
            ended = true;
        else if (done.read > 0 || done.made > 0)
            ended = false;
        return done;
    }

private:
    ZSTD_DStream* stream;
};

} // namespace

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

std::unique_ptr<ContentDecoder> ContentDecoder::forCodings(const QByteArray& contentEncoding, std::optional<qint64> maxBytes,
                                                           QString* error)
{
    std::unique_ptr<ContentDecoder> decoder(new ContentDecoder);
    decoder->maxBytes = maxBytes;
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
        std::unique_ptr<Stage> stage;
        if (coding == "gzip" || coding == "x-gzip")
            stage = std::make_unique<ZlibStage>(true);
        else if (coding == "deflate")
            stage = std::make_unique<ZlibStage>(false);
        else if (coding == "br")
            stage = std::make_unique<BrotliStage>();
        else if (coding == "zstd")
            stage = std::make_unique<ZstdStage>();
        else {
            *error = QStringLiteral("the reply's body has an unknown encoding: %1").arg(QString::fromLatin1(coding.left(64)));
            return nullptr;
        }
        decoder->stages.push_back(Slot{std::move(stage)});
    }
    if (decoder->stages.empty())
        return nullptr;
    return decoder;
}

void ContentDecoder::feed(QByteArrayView input)
{
    if (input.isEmpty())
        return;
    began = true;
    stages.front().take(input);
}

bool ContentDecoder::pending() const
{
    return std::any_of(stages.cbegin(), stages.cend(), [](const Slot& slot) { return slot.hasWork(); });
}

ContentDecoder::Outcome ContentDecoder::damaged(const char* reason)
{
    why = QString::fromLatin1(reason);
    return Outcome::Damaged;
}

ContentDecoder::Outcome ContentDecoder::undo(qint64 slice, const Sink& sink)
{
    char buffer[kStepBytes];
    qint64 madeHere = 0;
    for (;;) {
        // The last stage with work goes first, so what waits between two stages stays within a
        // step and reaches the sink as soon as it can.
        auto found = std::find_if(stages.rbegin(), stages.rend(), [](const Slot& slot) { return slot.hasWork(); });
        if (found == stages.rend())
            return Outcome::Done;
        if (madeHere >= slice)
            return Outcome::More;
        Slot& slot = *found;
        const size_t index = size_t(stages.rend() - found - 1);
        Slot* next = index + 1 < stages.size() ? &stages[index + 1] : nullptr;
        // A stage whose next makes next to nothing of what it gets (padding, skipped frames, a
        // header without end) would be undone for nothing.
        if (next && slot.made > 2 * next->made + kAheadBytes)
            return damaged("the reply's compressed body holds far more than it decodes to");
        const Step done = slot.stage->step(slot.input.constData() + slot.offset, size_t(slot.input.size() - slot.offset),
                                           buffer, sizeof buffer);
        if (done.damage)
            return damaged(done.damage);
        slot.offset += qsizetype(done.read);
        if (slot.offset == slot.input.size()) {
            slot.input.truncate(0); // its room is used again
            slot.offset = 0;
        }
        slot.full = done.made == sizeof buffer;
        slot.starved = done.read == 0 && done.made == 0;
        slot.made += qint64(done.made);
        madeBytes += qint64(done.made);
        madeHere += qint64(done.made);
        if (maxBytes && madeBytes > *maxBytes)
            return Outcome::OverBound;
        if (done.made == 0)
            continue;
        if (next)
            next->take(QByteArrayView(buffer, qsizetype(done.made)));
        else if (!sink(QByteArrayView(buffer, qsizetype(done.made))))
            return Outcome::Stopped;
    }
}

bool ContentDecoder::whole() const
{
    return !began || std::all_of(stages.cbegin(), stages.cend(), [](const Slot& slot) {
        return slot.stage->ended && !slot.full && slot.offset == slot.input.size();
    });
}
