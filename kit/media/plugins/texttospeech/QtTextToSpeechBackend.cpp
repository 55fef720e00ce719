// The speech engine of the desktop, through Qt TextToSpeech: speech-dispatcher (espeak-ng voices,
// every translator language) when it answers, else any other engine that loads (flite speaks
// English only). Built as a module so that the executable does not link Qt TextToSpeech.
#include "kit/core/Plugin.h"
#include "kit/media/SpeechSynthesisBackend.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextToSpeech>
#include <QVoice>

#include <algorithm>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "talqo.kit.media.speech")

constexpr const char* kPreferredEngine = "speechd";

// The platform's rate 0.5 is a normal pace; Qt's normal pace is 0 on a scale of -1 to 1.
double qtRate(float platformRate) { return std::clamp((double(platformRate) - 0.5) * 2.0, -1.0, 1.0); }

bool usable(QTextToSpeech* engine)
{
    return engine->state() != QTextToSpeech::Error && !engine->availableLocales().isEmpty();
}

// A new engine object: the preferred one when it loads and has voices, else the first other.
QTextToSpeech* makeEngine(const QString& name = QString())
{
    QStringList order;
    if (!name.isEmpty())
        order << name;
    const QStringList available = QTextToSpeech::availableEngines();
    if (available.contains(QLatin1String(kPreferredEngine)))
        order << QLatin1String(kPreferredEngine);
    order << available;
    order.removeDuplicates();
    for (const QString& candidate : order) {
        auto* engine = new QTextToSpeech(candidate);
        if (usable(engine))
            return engine;
        qCDebug(lcSpeech) << "speech engine" << candidate << "not usable";
        delete engine;
    }
    return nullptr;
}

// The locale among the engine's that speaks `language`: the same name first, then the same language.
std::optional<QLocale> matchingLocale(const QList<QLocale>& locales, const QString& language)
{
    const QLocale wanted(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (wanted.language() == QLocale::C)
        return std::nullopt;
    for (const QLocale& locale : locales)
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory())
            return locale;
    for (const QLocale& locale : locales)
        if (locale.language() == wanted.language())
            return locale;
    return std::nullopt;
}

// Voices whose language Qt cannot name (espeak-ng's Mandarin is "cmn") are listed under the C
// locale. Among them, the base voice (no "+variant") whose name begins with the language's
// English name ("Chinese (Mandarin...)"), first by name.
std::optional<QVoice> unlistedVoice(QTextToSpeech* engine, const QString& language)
{
    const QLocale wanted(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (wanted.language() == QLocale::C)
        return std::nullopt;
    const QLocale previous = engine->locale();
    engine->setLocale(QLocale::c());
    if (engine->locale() != QLocale::c())
        return std::nullopt;
    const QString prefix = QLocale::languageToString(wanted.language());
    std::optional<QVoice> best;
    for (const QVoice& voice : engine->availableVoices()) {
        const QString name = voice.name();
        if (name.startsWith(prefix) && !name.contains(QLatin1Char('+')) && (!best || name < best->name()))
            best = voice;
    }
    if (!best)
        engine->setLocale(previous);
    return best;
}

// Lives on its synthesiser's engine thread, whose event loop carries the engine's reports.
class QtTextToSpeechChannel final : public kit::SpeechSynthesisChannel {
public:
    explicit QtTextToSpeechChannel(QString engineName) : engineName(std::move(engineName)) {}
    // The engine goes first: what it reports while it closes finds the rest still there.
    ~QtTextToSpeechChannel() override
    {
        pending = {};
        engine.reset();
    }

    void speak(const kit::SpeechSynthesisRequest& request, kit::SpeechSynthesisEvents events) override
    {
        stop();
        // An engine in its error state (the speech server went away) is made again: it may answer now.
        if (engine && engine->state() == QTextToSpeech::Error)
            engine.reset();
        if (!engine)
            open();
        if (!engine) {
            if (events.failed)
                events.failed(QStringLiteral("no speech engine loads"));
            return;
        }
        const std::optional<QLocale> locale = request.language.isEmpty()
            ? std::nullopt
            : matchingLocale(engine->availableLocales(), request.language);
        const std::optional<QVoice> unlisted =
            locale || request.language.isEmpty() ? std::nullopt : unlistedVoice(engine.get(), request.language);
        if (unlisted) {
            engine->setVoice(*unlisted);
        } else {
            engine->setLocale(locale.value_or(defaultLocale));
            const QList<QVoice> voices = engine->availableVoices();
            if (!voices.isEmpty())
                engine->setVoice(voices.constFirst());
        }
        engine->setRate(qtRate(request.rate));
        engine->setVolume(std::clamp(double(request.volume), 0.0, 1.0));
        pending = std::move(events);
        started = false;
        engine->say(request.text);
    }

    void stop() override
    {
        pending = {};
        started = false;
        if (engine && engine->state() != QTextToSpeech::Ready && engine->state() != QTextToSpeech::Error)
            engine->stop(QTextToSpeech::BoundaryHint::Immediate);
    }

private:
    void open()
    {
        engine.reset(makeEngine(engineName));
        if (!engine)
            return;
        defaultLocale = engine->locale();
        QObject::connect(engine.get(), &QTextToSpeech::stateChanged, engine.get(), [this](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking) {
                if (!std::exchange(started, true) && pending.started)
                    pending.started();
            } else if (state == QTextToSpeech::Ready && started && pending.finished) {
                started = false;
                std::exchange(pending, {}).finished();
            } else if (state == QTextToSpeech::Error) {
                const QString why = engine->errorString();
                qCDebug(lcSpeech) << "speech failed:" << why;
                started = false;
                if (auto failed = std::exchange(pending, {}).failed)
                    failed(why);
            }
        });
    }

    const QString engineName;
    std::unique_ptr<QTextToSpeech> engine;
    QLocale defaultLocale;
    kit::SpeechSynthesisEvents pending;
    bool started = false;
};

// The engine's name and voices come from a probe made on first need, on the engine thread that
// asks first; several synthesisers' threads may ask.
class QtTextToSpeechBackend final : public kit::SpeechSynthesisBackend {
public:
    QString engineName() override
    {
        std::lock_guard lock(mutex);
        return probed() ? probe->engine() : QString();
    }
    bool hasVoice(const QString& language) override
    {
        std::lock_guard lock(mutex);
        return probed() && (matchingLocale(locales, language).has_value() || unlistedVoice(probe.get(), language));
    }
    std::unique_ptr<kit::SpeechSynthesisChannel> makeChannel() override
    {
        return std::make_unique<QtTextToSpeechChannel>(engineName());
    }

private:
    bool probed()
    {
        if (!std::exchange(tried, true)) {
            probe.reset(makeEngine());
            if (probe) {
                locales = probe->availableLocales();
                // It outlives the thread that made it; it is only asked, never heard.
                probe->moveToThread(QCoreApplication::instance()->thread());
            } else {
                qCWarning(lcSpeech) << "no speech engine loads; read-aloud fails";
            }
        }
        return probe != nullptr;
    }

    std::mutex mutex;
    bool tried = false;
    std::unique_ptr<QTextToSpeech> probe;
    QList<QLocale> locales;
};

} // namespace

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_texttospeech()
{
    return static_cast<kit::SpeechSynthesisBackend*>(new QtTextToSpeechBackend);
}
