/*
 * Speaks one utterance at a time by posting work to an engine thread and turning the engine's
 * reports back into delegate calls on the main thread. A shared Line is held by the synthesiser,
 * by every posted engine call and by every queued report. Its turn counter is bumped by each
 * speak, stop, give-up, end and by destruction, so anything tagged with an older turn does
 * nothing. A single-shot watchdog is armed on speak, re-armed with a per-character allowance when
 * the engine reports it started, and calls giveUp when it fires. end clears the reading and stops
 * the watchdog before the delegate hears of it.
 */
#include "kit/media/SpeechSynthesizer.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"
#include "kit/media/SpeechEngineThread.h"

#include <QTimer>

#include <atomic>

namespace kit {

// What the engine's reports and the calls waiting on the engine thread hold of the synthesiser.
struct SpeechSynthesizer::Line {
    SpeechSynthesizer* owner = nullptr; // main thread; null once the synthesiser is gone
    std::atomic<quint64> turn{0};       // the utterance being read; older ones are cut off
};

std::optional<SpeechSynthesisVoice> SpeechSynthesisVoice::voiceWithLanguage(const QString& language)
{
    // An empty language gives no voice, so the utterance is spoken in the engine's default voice.
    if (language.isEmpty())
        return std::nullopt;
    return SpeechSynthesisVoice(language);
}

SpeechSynthesizer::SpeechSynthesizer()
    : line(std::make_shared<Line>())
    , watchdog(std::make_unique<QTimer>())
{
    // Line outlives the synthesiser in the closures that share it, so this back-pointer is what
    // they check; the destructor clears it.
    line->owner = this;
    watchdog->setSingleShot(true);
    // The lambda captures this, which is sound only because the synthesiser owns the timer and
    // resets it in its destructor.
    QObject::connect(watchdog.get(), &QTimer::timeout, [this] { giveUp(); });
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    // Clearing owner and bumping turn make every queued report and every engine call not yet begun
    // return without touching the synthesiser.
    line->owner = nullptr;
    ++line->turn;
    watchdog.reset();
    engine.reset();
}

void SpeechSynthesizer::speakUtterance(const std::shared_ptr<SpeechUtterance>& utterance)
{
    if (!utterance)
        return;
    // The new turn cuts off the previous utterance: with turn 3 in flight, this makes it 4, so a
    // call posted with 3 returns at its check and reports tagged 3 are dropped.
    const quint64 turn = ++line->turn;
    reading = utterance;
    watchdog->start(kNoProgressTimeout);
    // A call still inside an engine that stopped answering would hold this one up too; so would
    // a new thread's first call, while an engine thread left behind still waits on its engine.
    const bool answering = engine ? !engine->isStuck(kEngineCallTimeout) : SpeechEngineThread::leftBehind() == 0;
    // Nothing is posted here. The failure reaches the delegate on a later main-loop pass, and only
    // if no speak or stop has bumped the turn in between.
    if (!answering) {
        qCWarning(lcKit) << "speech: the engine has not answered for" << kEngineCallTimeout.count()
                         << "ms; nothing more is asked of it";
        // Told in a later step, as the engine's own reports are.
        Dispatch::mainAsync([line = line, turn] {
            if (line->owner && line->turn.load() == turn)
                line->owner->end(SpeechSynthesisFailure::EngineNotAnswering);
        });
        return;
    }
    // The engine thread, and with it the backend, is made on the first utterance that gets this
    // far.
    if (!engine)
        engine = std::make_unique<SpeechEngineThread>(SpeechSynthesisBackend::current());
    SpeechSynthesisRequest request;
    request.text = utterance->speechString;
    request.language = utterance->voice ? utterance->voice->language() : QString();
    request.rate = utterance->rate;
    request.volume = utterance->volume;
    // The request is copied into the closure, and the events are bound to this turn, so reports
    // from a cut-off utterance are recognised as stale.
    engine->post([line = line, turn, request, events = eventsFor(turn)](SpeechSynthesisBackend& backend,
                                                                          SpeechSynthesisChannel& channel) mutable {
        if (line->turn.load() != turn)
            return; // cut off while it waited
        // The voice is checked here on the engine thread, because hasVoice asks the engine. A
        // language it lacks is cleared, so the default voice speaks instead of failing.
        if (!request.language.isEmpty() && !backend.hasVoice(request.language))
            request.language.clear();
        channel.speak(request, std::move(events));
    });
}

// The boundary is not looked at: both kinds stop at once.
bool SpeechSynthesizer::stopSpeakingAtBoundary(Boundary)
{
    if (!reading)
        return false;
    // A stop does not go through end, so the delegate hears nothing. The turn bump drops whatever
    // the engine reports afterwards.
    reading = nullptr;
    watchdog->stop();
    ++line->turn;
    if (engine)
        engine->post([](SpeechSynthesisBackend&, SpeechSynthesisChannel& channel) { channel.stop(); });
    return true;
}

SpeechSynthesisEvents SpeechSynthesizer::eventsFor(quint64 turn) const
{
    const auto report = [line = line, turn](Report what, const QString& why) {
        // Each report hops to the main thread and is delivered only if the synthesiser still
        // exists and no newer turn has begun.
        Dispatch::mainAsync([line, turn, what, why] {
            if (line->owner && line->turn.load() == turn)
                line->owner->engineReported(what, why);
        });
    };
    return {[report] { report(Report::Started, {}); },
            [report] { report(Report::Finished, {}); },
            [report](const QString& why) { report(Report::Failed, why); }};
}

void SpeechSynthesizer::engineReported(Report report, const QString& why)
{
    // Reports arriving after a stop, give-up or end find no reading and are ignored.
    if (!reading)
        return;
    switch (report) {
    case Report::Started:
        // For example, 50 characters give 10000 + 400 × 50 = 30000 ms before the utterance is
        // given up.
        watchdog->start(kNoProgressTimeout + kTimePerCharacter * reading->speechString.size());
        break;
    case Report::Finished:
        end(std::nullopt);
        break;
    case Report::Failed:
        qCWarning(lcKit).noquote() << "speech: the engine failed:" << why;
        end(SpeechSynthesisFailure::EngineError);
        break;
    }
}

void SpeechSynthesizer::giveUp()
{
    if (!reading)
        return;
    qCWarning(lcKit) << "speech: no progress from the engine in time; the utterance is given up";
    ++line->turn;
    if (engine)
        engine->post([](SpeechSynthesisBackend&, SpeechSynthesisChannel& channel) { channel.stop(); });
    end(SpeechSynthesisFailure::NoProgress);
}

void SpeechSynthesizer::end(std::optional<SpeechSynthesisFailure> failure)
{
    // reading is cleared and the turn bumped before the delegate is called. A delegate that speaks
    // again from its callback therefore starts a new reading that nothing here overwrites.
    const std::shared_ptr<SpeechUtterance> spoken = std::exchange(reading, nullptr);
    watchdog->stop();
    ++line->turn;
    if (!delegate || !spoken)
        return;
    if (failure)
        delegate->didFailSpeechUtterance(this, spoken, *failure);
    else
        delegate->didFinishSpeechUtterance(this, spoken);
}

} // namespace kit
