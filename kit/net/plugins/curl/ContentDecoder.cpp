#include "ContentDecoder.h"

#include <QList>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace {

// What one stage makes in one step; a stage's waiting input never holds much more.
constexpr size_t kStepBytes = 16 * 1024;
// zstd's window: 2^23, the 8 MiB a zstd content coding may use at most (RFC 9659).
constexpr int kZstdWindowLog = 23;
// How far a stage may run ahead of the one after it: that one's output twice over and this much
// more (a compressed block waiting whole, a header). Compressed text never comes near it.
constexpr qint64 kAheadBytes = 1024 * 1024;
// A br stage's thread: what it makes in one call, and what of it may wait to be taken.
constexpr size_t kHandOffStepBytes = 64 * 1024;
constexpr qsizetype kHandOffBytes = 1024 * 1024;
// As a br stage's thread is listed (by a debugger, top, the tests' stall checks).
constexpr char kThreadName[] = "kit-brotli";

constexpr char kDamaged[] = "the reply's compressed body is damaged";
constexpr char kAfterEnd[] = "the reply's compressed body goes on after its end";

} // namespace

class ContentDecoder::Stage {
public:
    struct Step {
        size_t read = 0;
        size_t made = 0;
        const char* damage = nullptr;
        bool later = false; // nothing could be done now: stepped again once the stage wakes its owner
    };
    virtual ~Stage() = default;
    // Undoes some of `in` into `out` (`room` bytes, never 0); may make output with no input left
    // when it filled `out` the last time.
    virtual Step step(const char* in, size_t size, char* out, size_t room) = 0;
    // Work in flight on a thread of the stage's own: step() again later, even with no input.
    [[nodiscard]] virtual bool busy() const { return false; }
    // The decoder itself said its stream ended (and all it made was taken), whoever ran it.
    [[nodiscard]] virtual bool ended() const { return streamEnded; }

protected:
    bool streamEnded = false;
};

struct ContentDecoder::Slot {
    std::unique_ptr<Stage> stage;
    QByteArray input;
    qsizetype offset = 0;
    bool full = false;    // its last step filled its output: it may hold more
    bool starved = false; // its last step moved nothing: it waits for more input
    qint64 made = 0;

    [[nodiscard]] bool hasWork() const { return !starved && (offset < input.size() || full); }
    [[nodiscard]] bool inFlight() const { return hasWork() || stage->busy(); }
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
            // first two bytes tell which. A zlib header names method 8 and a window of at most
            // 32 KiB, and is a multiple of 31 (RFC 1950); a bare stream's first block may look
            // like one otherwise (a stored block's padding bits are anything).
            if (!gzip && size < 2)
                return done;
            const auto b0 = quint8(in[0]);
            const bool wrapped = gzip || ((b0 & 0x0F) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | quint8(in[1])) % 31 == 0);
            const int windowBits = gzip ? MAX_WBITS + 16 : (wrapped ? MAX_WBITS : -MAX_WBITS);
            if (inflateInit2(&stream, windowBits) != Z_OK) {
                done.damage = kDamaged;
                return done;
            }
            started = true;
        }
        if (streamEnded && size > 0) {
            // Only another member may follow (its text comes next, as zcat reads it); what does not
            // start as one (31, 139) is no part of the body.
            if (!gzip || quint8(in[0]) != 0x1f || (size > 1 && quint8(in[1]) != 0x8b)) {
                done.damage = kAfterEnd;
                return done;
            }
            if (size < 2)
                return done; // the rest of its magic comes next
            inflateReset(&stream);
            streamEnded = false;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream.avail_in = uInt(size);
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = uInt(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        done.read = size - stream.avail_in;
        done.made = room - stream.avail_out;
        if (result == Z_STREAM_END)
            streamEnded = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            done.damage = kDamaged;
        return done;
    }

private:
    const bool gzip;
    z_stream stream{};
    bool started = false;
};

// Decodes on a thread of its own (see the header): step() only hands input over and takes what is
// ready. The decoder's state lives on that thread alone; the two meet under one lock, which that
// thread holds only to move bytes, never through a call of the decoder. The owner never waits for
// it either: a thread kept off its processor while holding it (a loaded machine, many transfers)
// would hold the owner too. Finding it taken, the owner takes nothing this time and is woken once
// the thread lets go. Ending the stage takes no lock at all.
class BrotliStage final : public ContentDecoder::Stage {
public:
    explicit BrotliStage(ContentDecoder::Wake wake) : shared(std::make_shared<Shared>(std::move(wake))) {}
    ~BrotliStage() override
    {
        shared->cancelled.store(true);
        shared->poke();
        // Never waited for: a call in progress (a whole ring buffer) ends on its own, and the
        // thread with it.
        if (worker.joinable())
            worker.detach();
    }

    Step step(const char* in, size_t size, char* out, size_t room) override
    {
        Step done;
        std::unique_lock lock(shared->mutex, std::defer_lock);
        if (!shared->ownerLock(lock)) {
            done.later = true;
            return done;
        }
        if (size > 0) {
            shared->input.append(in, qsizetype(size));
            done.read = size;
            if (!worker.joinable())
                worker = std::thread(&BrotliStage::run, shared);
        }
        const qsizetype ready = shared->output.size() - shared->taken;
        done.made = size_t(std::min<qsizetype>(ready, qsizetype(room)));
        std::copy_n(shared->output.constData() + shared->taken, done.made, out);
        shared->taken += qsizetype(done.made);
        if (shared->taken == shared->output.size()) {
            shared->output.truncate(0);
            shared->taken = 0;
        } else if (shared->taken >= kHandOffBytes) {
            // Taken from the front while the thread adds at the back: what was taken goes.
            shared->output.remove(0, std::exchange(shared->taken, 0));
        }
        if (done.made == 0 && shared->damage) {
            done.damage = shared->damage;
            return done;
        }
        // Told when something is ready, or when the thread has nothing left to do.
        if (done.read == 0 && done.made == 0)
            shared->asleep = true;
        lock.unlock();
        if (done.read > 0 || done.made > 0)
            shared->poke();
        return done;
    }

    bool busy() const override
    {
        std::unique_lock lock(shared->mutex, std::defer_lock);
        if (!shared->ownerLock(lock))
            return true; // told once the thread lets go
        return shared->working || !shared->input.isEmpty() || !shared->output.isEmpty() || shared->moreOutput
            || shared->damage;
    }

    // Read from the decoder's own result, as its thread recorded it: a stream whose last bytes
    // came in a read of their own, and made nothing, has ended all the same.
    bool ended() const override
    {
        // Asked once the thread is idle (nothing is in flight): it holds the lock for a moment
        // at most.
        const std::lock_guard lock(shared->mutex);
        return shared->ended && !shared->working && shared->input.isEmpty() && shared->output.isEmpty();
    }

private:
    struct Shared {
        explicit Shared(ContentDecoder::Wake wake) : wake(std::move(wake)) {}
        // The thread may have something new to do (or is to end): it waits for this to change.
        void poke()
        {
            signal.fetch_add(1);
            signal.notify_one();
        }
        // The owner's way to the lock: taken at once, or false, and the thread wakes the owner
        // once it lets go.
        bool ownerLock(std::unique_lock<std::mutex>& lock)
        {
            contended.store(true);
            if (!lock.try_lock())
                return false;
            contended.store(false);
            return true;
        }
        // The thread's way to let go; `wakeAnyway` when the owner is to hear from it regardless.
        void release(std::unique_lock<std::mutex>& lock, bool wakeAnyway = false)
        {
            lock.unlock();
            if ((contended.exchange(false) || wakeAnyway) && !cancelled.load() && wake)
                wake();
        }

        std::mutex mutex;
        std::atomic<unsigned> signal{0};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> contended{false}; // the owner found the lock taken
        QByteArray input;  // not yet given to the decoder
        QByteArray output; // made, from `taken` on not yet taken
        qsizetype taken = 0;
        bool working = false;    // in a call, the lock released
        bool moreOutput = false; // the decoder holds output it had no room for
        bool ended = false;
        const char* damage = nullptr;
        bool asleep = false; // step() found nothing ready: wake it when there is
        // Set once, before the thread starts; callable after the stage is gone (see the header).
        const ContentDecoder::Wake wake;
    };

    static void run(std::shared_ptr<Shared> shared)
    {
        pthread_setname_np(pthread_self(), kThreadName);
        BrotliDecoderState* const state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        // The standard window, at most 16 MiB; large windows are no HTTP coding.
        if (state)
            BrotliDecoderSetParameter(state, BROTLI_DECODER_PARAM_LARGE_WINDOW, 0);
        QByteArray buffer(qsizetype(kHandOffStepBytes), Qt::Uninitialized);
        QByteArray in;
        for (;;) {
            const unsigned seen = shared->signal.load();
            if (shared->cancelled.load())
                break;
            std::unique_lock lock(shared->mutex);
            if (shared->damage || (shared->input.isEmpty() && !shared->moreOutput)
                || shared->output.size() - shared->taken >= kHandOffBytes) {
                shared->release(lock);
                shared->signal.wait(seen);
                continue;
            }
            if (!state)
                shared->damage = kDamaged;
            else if (shared->ended)
                shared->damage = kAfterEnd;
            if (!shared->damage) {
                // Copied into a buffer of this thread's own, and the shared one kept for the owner's
                // next bytes: neither side frees what the other allocated (a lock of the allocator's
                // that a thread kept off its processor would hold the owner).
                in.resize(shared->input.size());
                std::copy_n(shared->input.constData(), in.size(), in.data());
                shared->input.truncate(0);
                shared->working = true;
                shared->release(lock);
                auto* next = reinterpret_cast<const uint8_t*>(in.constData());
                size_t available = size_t(in.size());
                size_t left = kHandOffStepBytes;
                auto* into = reinterpret_cast<uint8_t*>(buffer.data());
                BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
                // A byte at a time: a call that finds damage hands on nothing it made, and one that
                // runs out of input hands on all, so what came before the damage is all out first.
                do {
                    size_t piece = std::min<size_t>(available, 1);
                    available -= piece;
                    result = BrotliDecoderDecompressStream(state, &piece, &next, &left, &into, nullptr);
                    available += piece;
                } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available > 0);
                lock.lock();
                shared->working = false;
                // What it did not read goes before what came meanwhile.
                shared->input.prepend(in.constData() + (in.size() - qsizetype(available)), qsizetype(available));
                shared->output.append(buffer.constData(), qsizetype(kHandOffStepBytes - left));
                shared->moreOutput = result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
                if (result == BROTLI_DECODER_RESULT_SUCCESS)
                    shared->ended = true;
                else if (result == BROTLI_DECODER_RESULT_ERROR)
                    shared->damage = kDamaged;
            }
            const bool idle = shared->input.isEmpty() && !shared->moreOutput;
            const bool wake = shared->asleep && (!shared->output.isEmpty() || idle || shared->damage);
            if (wake)
                shared->asleep = false;
            shared->release(lock, wake);
        }
        BrotliDecoderDestroyInstance(state);
    }

    const std::shared_ptr<Shared> shared;
    std::thread worker;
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
        // A byte at a time: a call that fails says nothing of the blocks it already wrote out,
        // while one that runs out of input has told them all, so what came whole before damage
        // is all handed on.
        ZSTD_outBuffer into{out, room, 0};
        size_t result = 1;
        do {
            ZSTD_inBuffer from{in + done.read, std::min<size_t>(size - done.read, 1), 0};
            const size_t before = into.pos;
            result = ZSTD_decompressStream(stream, &into, &from);
            if (ZSTD_isError(result)) {
                const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
                if (code == ZSTD_error_frameParameter_windowTooLarge)
                    done.damage = "the reply's compressed body needs a window over 8 MiB";
                else if (code == ZSTD_error_prefix_unknown && streamEnded)
                    done.damage = kAfterEnd; // not another frame
                else
                    done.damage = kDamaged;
                into.pos = before;
                break;
            }
            done.read += from.pos;
            // 0: a frame ended and all of it is out; a call that moved nothing tells nothing new.
            if (result == 0)
                streamEnded = true;
            else if (from.pos > 0 || into.pos > before)
                streamEnded = false;
        } while (done.read < size && into.pos < into.size);
        done.made = into.pos;
        return done;
    }

private:
    ZSTD_DStream* stream;
};

} // namespace

ContentDecoder::ContentDecoder() = default;
ContentDecoder::~ContentDecoder() = default;

std::unique_ptr<ContentDecoder> ContentDecoder::forCodings(const QByteArray& contentEncoding, std::optional<qint64> maxBytes,
                                                           QString* error, Wake wake)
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
            *error = tooManyCodings();
            return nullptr;
        }
        std::unique_ptr<Stage> stage;
        if (coding == "gzip" || coding == "x-gzip")
            stage = std::make_unique<ZlibStage>(true);
        else if (coding == "deflate")
            stage = std::make_unique<ZlibStage>(false);
        else if (coding == "br")
            stage = std::make_unique<BrotliStage>(wake);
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

QString ContentDecoder::tooManyCodings()
{
    return QStringLiteral("the reply's body is encoded more than %1 times").arg(kMaxCodings);
}

void ContentDecoder::feed(QByteArrayView input)
{
    if (input.isEmpty())
        return;
    began = true;
    if (!damagedAt) // past damage, nothing more reaches the stages after it
        stages.front().take(input);
}

bool ContentDecoder::pending() const
{
    return std::any_of(stages.cbegin() + firstLive(), stages.cend(), [](const Slot& slot) { return slot.inFlight(); });
}

size_t ContentDecoder::firstLive() const { return damagedAt ? *damagedAt + 1 : 0; }

ContentDecoder::Outcome ContentDecoder::undo(qint64 slice, const Sink& sink)
{
    char buffer[kStepBytes];
    qint64 madeHere = 0;
    for (;;) {
        // The last stage with work goes first, so what waits between two stages stays within a
        // step and reaches the sink as soon as it can. A stage at work on its own thread holds
        // the ones before it back the same way. Once a stage is damaged, what the stages after it
        // still hold is undone before the damage is told.
        const auto live = stages.rend() - std::ptrdiff_t(firstLive());
        auto found = std::find_if(stages.rbegin(), live, [](const Slot& slot) { return slot.inFlight(); });
        if (found == live)
            return damagedAt ? Outcome::Damaged : Outcome::Done;
        if (madeHere >= slice)
            return Outcome::More;
        Slot& slot = *found;
        const size_t index = size_t(stages.rend() - found - 1);
        Slot* next = index + 1 < stages.size() ? &stages[index + 1] : nullptr;
        // A stage whose next makes next to nothing of what it gets (padding, skipped frames, a
        // header without end) would be undone for nothing.
        if (next && slot.made > 2 * next->made + kAheadBytes) {
            markDamaged(index, "the reply's compressed body holds far more than it decodes to");
            continue;
        }
        const Step done = slot.stage->step(slot.input.constData() + slot.offset, size_t(slot.input.size() - slot.offset),
                                           buffer, sizeof buffer);
        if (done.later)
            return Outcome::Waiting;
        slot.offset += qsizetype(done.read);
        if (slot.offset == slot.input.size()) {
            slot.input.truncate(0); // its room is used again
            slot.offset = 0;
        }
        slot.full = done.made == sizeof buffer;
        slot.starved = done.read == 0 && done.made == 0;
        // What the failing step made is handed on all the same.
        if (done.damage)
            markDamaged(index, done.damage);
        else if (slot.starved && slot.stage->busy())
            return Outcome::Waiting;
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

void ContentDecoder::markDamaged(size_t index, const char* reason)
{
    if (!damagedAt || index > *damagedAt) {
        damagedAt = index;
        why = QString::fromLatin1(reason);
    }
}

bool ContentDecoder::whole() const
{
    return !began || std::all_of(stages.cbegin(), stages.cend(), [](const Slot& slot) {
        return slot.stage->ended() && !slot.full && slot.offset == slot.input.size();
    });
}
