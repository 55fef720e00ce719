/*
 * Offline US English speech recognition with PocketSphinx. Each session queues captured buffers to
 * a detached decoding thread, which resamples them to 16 kHz mono and feeds the decoder. It
 * reports a hypothesis whenever it changes and, at the end, a final result or a no-speech error.
 * Session and thread share a SessionState through a shared_ptr, so the thread keeps it alive after
 * the session is destroyed. Destroying a session cancels it, and a cancelled thread reports
 * nothing. Decoders come from a process-wide pool that reuses idle ones loaded from the same model
 * directory, which lets prepare load one in the background.
 */
#include "kit/media/plugins/pocketsphinx/PocketSphinxBackend.h"

#include "kit/core/Log.h"
#include "kit/core/Plugin.h"
#include "kit/media/SpeechModel.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <atomic>
#include <thread>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kit {

namespace {

// The rate the decoder takes; the Resampler converts to it.
constexpr double kDecoderRate = 16000;

// Decoders take a good part of a second to load, so finished ones are kept for the next
// recognition. They live as long as the process.
class DecoderPool final {
public:
    static DecoderPool& shared()
    {
        // The pool is never deleted, so a detached thread still loading or releasing a decoder at
        // exit never reaches a destroyed pool.
        static auto* pool = new DecoderPool;
        return *pool;
    }

    ps_decoder_t* acquire(const QString& modelDir)
    {
        {
            std::lock_guard lock(mutex);
            // An idle decoder is reused only when it was loaded from the same directory. The lock
            // is dropped before the slow load, so other callers are not held up meanwhile.
            if (!idle.empty() && loadedFrom == modelDir) {
                ps_decoder_t* decoder = idle.back();
                idle.pop_back();
                return decoder;
            }
        }
        // Both this call and -logfn keep sphinxbase from writing its log.
        err_set_logfp(nullptr);
        const QDir d(modelDir);
        const QByteArray hmm = QFile::encodeName(d.filePath(QStringLiteral("en-us")));
        const QByteArray lm = QFile::encodeName(d.filePath(QStringLiteral("en-us.lm.bin")));
        const QByteArray dict = QFile::encodeName(d.filePath(QStringLiteral("cmudict-en-us.dict")));
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                       "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
        // A null return makes the session report that the model could not be loaded.
        if (!config)
            return nullptr;
        ps_decoder_t* decoder = ps_init(config);
        cmd_ln_free_r(config);
        std::lock_guard lock(mutex);
        // loadedFrom follows the most recent load, even when ps_init returned null.
        loadedFrom = modelDir;
        return decoder;
    }

    bool hasIdle()
    {
        std::lock_guard lock(mutex);
        return !idle.empty();
    }

    void release(ps_decoder_t* decoder, const QString& modelDir)
    {
        std::lock_guard lock(mutex);
        // A decoder from a directory other than the most recent load is freed instead of pooled,
        // so idle decoders always match loadedFrom.
        if (modelDir == loadedFrom)
            idle.push_back(decoder);
        else
            ps_free(decoder);
    }

private:
    std::mutex mutex;
    std::vector<ps_decoder_t*> idle;
    QString loadedFrom;
};

// Turns captured audio of any rate and channel count into the decoder's 16 kHz mono, across
// buffer boundaries: an average over each output sample's span when going down, a straight line
// between neighbours when going up.
class Resampler final {
public:
    std::vector<int16> push(const AudioPCMBuffer& buffer)
    {
        const AudioFormat& f = buffer.format();
        const int channels = f.channelCount;
        if (!f.isValid())
            return {};
        // The ratio is taken from the first valid buffer and kept: 48000 Hz gives 3, 16000 gives
        // 1, 8000 gives 0.5.
        if (ratio == 0)
            ratio = f.sampleRate / kDecoderRate;
        const auto& in = buffer.samples();
        // Each frame's channels are averaged into one float; a trailing partial frame is dropped.
        for (size_t i = 0; i + size_t(channels) <= in.size(); i += size_t(channels)) {
            double sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += in[i + size_t(c)];
            pending.push_back(float(sum / channels));
        }
        std::vector<int16> out;
        const auto size = double(pending.size());
        // Going down, each output at pos averages pending[ceil(pos-half)] to
        // pending[floor(pos+half)]. With ratio 3 and pos 3, that is samples 2 to 4. The loop stops
        // once the window would reach past the data, and resumes on the next push.
        if (ratio > 1) {
            const double half = ratio / 2;
            while (pos + half < size) {
                const auto first = size_t(std::max(0.0, std::ceil(pos - half)));
                const auto last = size_t(std::floor(pos + half));
                double sum = 0;
                for (size_t k = first; k <= last; ++k)
                    sum += pending[k];
                out.push_back(clamp(sum / double(last - first + 1)));
                pos += ratio;
            }
        } else {
            // Going up, or at ratio 1 where t stays 0, each output blends the two neighbours. With
            // pos 2.5 it is half of pending[2] and half of pending[3]. Stopping at pos + 1 keeps k
            // + 1 inside pending.
            while (pos + 1 < size) {
                const auto k = size_t(pos);
                const double t = pos - double(k);
                out.push_back(clamp(pending[k] * (1 - t) + pending[k + 1] * t));
                pos += ratio;
            }
        }
        // Only samples no later window can reach are dropped, and pos is shifted to match. With
        // ratio 3 and pos 301, 298 are dropped and pos becomes 3, whose next window starts at
        // index 2.
        const auto consumed = size_t(std::max(0.0, std::floor(pos - std::max(ratio, 1.0))));
        pending.erase(pending.begin(), pending.begin() + qsizetype(consumed));
        pos -= double(consumed);
        return out;
    }

private:
    // Rounds to the nearest integer after clamping, so loud averages saturate instead of wrapping.
    static int16 clamp(double v) { return int16(std::lround(std::clamp(v, -32768.0, 32767.0))); }

    double ratio = 0;
    double pos = 0;
    std::vector<float> pending;
};

// Every field is read and written under mutex, by the session on the caller's side and by the
// decoding thread.
struct SessionState final {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<AudioPCMBuffer> queue;
    bool ended = false;
    bool cancelled = false;
};

// Decodes on a thread of its own that owns the shared state, so that neither a cancel nor the
// session's end waits for a decoder that is still loading.
class PocketSphinxSession final : public SpeechRecognitionSession {
public:
    PocketSphinxSession(QString modelDir, bool partials, SpeechRecognitionEvents events)
    {
        // The thread gets its own copy of the state pointer and is detached, so neither a cancel
        // nor this session's destruction waits for the model to load.
        std::thread(decode, state, std::move(modelDir), partials, std::move(events)).detach();
    }

    ~PocketSphinxSession() override { cancel(); }

    void append(const AudioPCMBuffer& buffer) override
    {
        std::lock_guard lock(state->mutex);
        // Audio after endAudio or cancel is dropped.
        if (state->ended || state->cancelled)
            return;
        state->queue.push_back(buffer);
        state->wake.notify_one();
    }

    void endAudio() override
    {
        std::lock_guard lock(state->mutex);
        state->ended = true;
        state->wake.notify_one();
    }

    void cancel() override
    {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        // Queued audio is discarded, so the thread stops without decoding it.
        state->queue.clear();
        state->wake.notify_one();
    }

private:
    static void decode(std::shared_ptr<SessionState> state, QString modelDir, bool partials,
                       SpeechRecognitionEvents events)
    {
        // This may load the model, taking a good part of a second, here on the decoding thread.
        ps_decoder_t* decoder = DecoderPool::shared().acquire(modelDir);
        if (!decoder) {
            qCDebug(lcKit) << "speech: the recogniser's model could not be loaded";
            events.error({SpeechError::Code::Failed, QStringLiteral("The recogniser's model could not be loaded")});
            return;
        }
        ps_start_utt(decoder);
        Resampler resampler;
        QString heard;
        bool cancelled = false;
        for (;;) {
            std::unique_lock lock(state->mutex);
            // After endAudio, buffers still queued are decoded before the loop ends; a cancel
            // stops it at once, queued audio or not.
            state->wake.wait(lock, [&] { return state->cancelled || state->ended || !state->queue.empty(); });
            if (state->cancelled) {
                cancelled = true;
                break;
            }
            if (state->queue.empty())
                break;
            const AudioPCMBuffer buffer = std::move(state->queue.front());
            state->queue.pop_front();
            // The lock is released before decoding, so append and cancel are not held up by the
            // decoder.
            lock.unlock();

            const std::vector<int16> samples = resampler.push(buffer);
            if (samples.empty())
                continue;
            ps_process_raw(decoder, samples.data(), samples.size(), FALSE, FALSE);
            int32 score = 0;
            const char* hyp = ps_get_hyp(decoder, &score);
            const QString text = QString::fromUtf8(hyp ? hyp : "").trimmed();
            // A partial is sent only when it is non-empty and differs from the last one sent, so
            // repeated hypotheses are not reported twice.
            if (partials && !text.isEmpty() && text != heard) {
                heard = text;
                events.result(text, false);
            }
        }
        ps_end_utt(decoder);
        // A cancelled session gets neither a result nor an error.
        if (!cancelled) {
            int32 score = 0;
            const char* hyp = ps_get_hyp(decoder, &score);
            const QString text = QString::fromUtf8(hyp ? hyp : "").trimmed();
            if (text.isEmpty())
                events.error({SpeechError::Code::NoSpeech, QStringLiteral("No speech detected")});
            else
                events.result(text, true);
        }
        // The decoder goes back to the pool after a cancel too, since ps_end_utt has closed its
        // utterance.
        DecoderPool::shared().release(decoder, modelDir);
    }

    std::shared_ptr<SessionState> state = std::make_shared<SessionState>();
};

} // namespace

SpeechAuthorizationStatus PocketSphinxBackend::authorizationStatus()
{
    return SpeechAuthorizationStatus::Authorized;
}

void PocketSphinxBackend::requestAuthorization(std::function<void(SpeechAuthorizationStatus)> reply)
{
    // The reply runs on a pool thread, not the caller's.
    QThreadPool::globalInstance()->start(
        [reply = std::move(reply)] { reply(SpeechAuthorizationStatus::Authorized); });
}

bool PocketSphinxBackend::supportsLocale(const QString& localeIdentifier)
{
    QString id = localeIdentifier;
    // "en_US" and "en-us" match as well, and only while the English model directory is present.
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    return id.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0 && !SpeechModel::englishDirectory().isEmpty();
}

void PocketSphinxBackend::prepare(const QString& localeIdentifier)
{
    static std::atomic<bool> loading = false;
    // Nothing is done when the locale is unsupported, a decoder is already idle, or a load is
    // under way. The exchange lets only one of several concurrent calls start the load.
    if (!supportsLocale(localeIdentifier) || DecoderPool::shared().hasIdle() || loading.exchange(true))
        return;
    // A detached thread, not the shared pool: quitting must never wait for a model to load.
    std::thread([dir = SpeechModel::englishDirectory()] {
        // The decoder is loaded only to be left idle in the pool. A failed load leaves nothing,
        // and the flag is cleared either way.
        if (ps_decoder_t* decoder = DecoderPool::shared().acquire(dir))
            DecoderPool::shared().release(decoder, dir);
        loading = false;
    }).detach();
}

std::shared_ptr<SpeechRecognitionSession> PocketSphinxBackend::startRecognition(const QString& localeIdentifier,
                                                                                bool reportPartialResults,
                                                                                SpeechRecognitionEvents events)
{
    // An unsupported locale gives no session.
    if (!supportsLocale(localeIdentifier))
        return nullptr;
    return std::make_shared<PocketSphinxSession>(SpeechModel::englishDirectory(), reportPartialResults, std::move(events));
}

} // namespace kit

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_pocketsphinx()
{
    // The cast makes the void pointer hold the SpeechBackend base, which is the type the loader
    // must cast it back to.
    return static_cast<kit::SpeechBackend*>(new kit::PocketSphinxBackend);
}
