/*
 * Tests the speech recogniser and synthesiser against scripted backends installed for the whole
 * process, and the PocketSphinx recogniser against real audio when its model is present. Each
 * scripted test installs a backend before building the recogniser or synthesiser. It then drives
 * that backend by hand (partials, finals, errors, failing or blocking calls) and checks what
 * reached the handler or delegate. cleanup uninstalls both backends after every test function, so
 * each test sees only the backend it installs. Heard gathers recognition callbacks and whether
 * they all ran on the main thread, and feedInTapBuffers slices audio the way a microphone tap
 * would.
 */
#include "kit/media/SpeechModel.h"
#include "kit/media/SpeechAudioBufferRecognitionRequest.h"
#include "kit/media/SpeechRecognizer.h"
#include "kit/media/SpeechEngineThread.h"
#include "kit/media/SpeechSynthesizer.h"
#include "kit/testing/ScriptedSpeechBackend.h"
#include "kit/testing/ScriptedSpeechSynthesisBackend.h"
#include "support/SpokenAudio.h"
#include "support/SynthesisReports.h"
#include "support/WaitBounds.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>

using kit::AudioFormat;
using kit::AudioPCMBuffer;
using kit::SpeechAudioBufferRecognitionRequest;
using kit::SpeechAuthorizationStatus;
using kit::SpeechBackend;
using kit::SpeechError;
using kit::SpeechRecognitionResult;
using kit::SpeechRecognitionTask;
using kit::SpeechRecognizer;
using kit::SpeechSynthesisBackend;
using kit::SpeechSynthesisFailure;
using kit::SpeechSynthesizer;
using kit::SpeechUtterance;
using kit::testing::ScriptedSpeechBackend;
using kit::testing::ScriptedSpeechSynthesisBackend;

namespace {

// Everything a task's handler received, checked to arrive on the main thread.
struct Heard {
    // Transcriptions in arrival order, sorted into the two lists by the result's isFinal flag.
    QStringList partials;
    QStringList finals;
    // Only the codes are kept; a call carrying both a result and an error records both.
    QList<SpeechError::Code> errors;
    // Starts true and can only turn false, so a single callback off the main thread fails the
    // later check.
    bool onMainThread = true;

    // The lambda captures this, so the Heard must outlive every task given the handler; each test
    // keeps it on the stack next to its task.
    SpeechRecognitionTask::ResultHandler handler()
    {
        return [this](const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechError>& error) {
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            if (result)
                (result->isFinal ? finals : partials) << result->bestTranscription;
            if (error)
                errors << error->code;
        };
    }
};

// Feeds audio in the 1024-frame buffers of a microphone tap.
void feedInTapBuffers(SpeechAudioBufferRecognitionRequest& request, const AudioPCMBuffer& audio)
{
    const auto& all = audio.samples();
    // One tap buffer of 1024 frames holds 1024 × channelCount samples; for the 48 kHz stereo
    // silence below that is 2048 samples.
    const size_t chunk = 1024 * size_t(audio.format().channelCount);
    for (size_t at = 0; at < all.size(); at += chunk) {
        // The last buffer may be short: 48000 samples in steps of 2048 give 23 full buffers and
        // one of 896 samples (448 frames).
        const size_t end = std::min(all.size(), at + chunk);
        request.appendAudioPCMBuffer(AudioPCMBuffer(audio.format(), std::vector<qint16>(all.begin() + qsizetype(at),
                                                                                      all.begin() + qsizetype(end))));
    }
}

// Turns a millisecond span into the int that the QTest timeout macros and the QElapsedTimer
// comparison below take.
constexpr int inMs(std::chrono::milliseconds span) { return int(span.count()); }

} // namespace

class SpeechTest final : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function; leaving a backend installed would hand it to the next test's
    // recogniser or synthesiser.
    void cleanup()
    {
        SpeechBackend::install(nullptr);
        SpeechSynthesisBackend::install(nullptr);
    }

    void scriptedResultsReachTheHandlerInOrder()
    {
        auto backend = std::make_shared<ScriptedSpeechBackend>();
        SpeechBackend::install(backend);
        SpeechRecognizer recognizer(QStringLiteral("en-US"));
        QVERIFY(recognizer.isAvailable());
        auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
        request->setShouldReportPartialResults(true);
        // Audio that comes before the task exists is kept for it.
        request->appendAudioPCMBuffer(AudioPCMBuffer({16000, 1}, std::vector<qint16>(1024)));
        Heard heard;
        auto task = recognizer.recognitionTask(request, heard.handler());
        // Read straight after recognitionTask, so the test expects the backend recognition to be
        // created synchronously with the task.
        auto recognition = backend->lastRecognition();
        QVERIFY(recognition);
        QCOMPARE(recognition->locale(), QStringLiteral("en-US"));
        request->appendAudioPCMBuffer(AudioPCMBuffer({16000, 1}, std::vector<qint16>(1024)));
        // Two mono buffers of 1024 frames, one appended before the task existed and one after,
        // make 2048.
        QCOMPARE(recognition->framesReceived(), 2048);

        recognition->sendPartial(QStringLiteral("hello"));
        recognition->sendPartial(QStringLiteral("hello world"));
        request->endAudio();
        QVERIFY(recognition->audioEnded());
        recognition->sendFinal(QStringLiteral("hello world!"));
        // The error comes after the final, and the checks below expect it never to reach the
        // handler while the task ends Completed.
        recognition->sendError();
        // Delivery to the main thread is asynchronous, hence the wait; the partials were sent
        // earlier, so by then they are in and compared directly.
        QTRY_COMPARE(heard.finals, QStringList{QStringLiteral("hello world!")});
        QCOMPARE(heard.partials, (QStringList{QStringLiteral("hello"), QStringLiteral("hello world")}));
        QVERIFY(heard.errors.isEmpty());
        QVERIFY(heard.onMainThread);
        QCOMPARE(task->state(), SpeechRecognitionTask::State::Completed);
    }

    // A cancelled task reports Canceled once, even when nobody holds it, and nothing after that.
    void cancelReportsOneErrorAndSilencesTheTask()
    {
        auto backend = std::make_shared<ScriptedSpeechBackend>();
        SpeechBackend::install(backend);
        SpeechRecognizer recognizer(QStringLiteral("zh-CN"));
        auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
        Heard heard;
        auto task = recognizer.recognitionTask(request, heard.handler());
        auto recognition = backend->lastRecognition();
        recognition->sendPartial(QStringLiteral("before"));
        QTRY_COMPARE(heard.partials, QStringList{QStringLiteral("before")});
        // A result already on its way when the task is cancelled is dropped too.
        recognition->sendPartial(QStringLiteral("in flight"));
        task->cancel();
        QVERIFY(task->isCancelled());
        QVERIFY(recognition->isCancelled());
        // Dropping the only reference to the task must still leave the Canceled report to arrive.
        task.reset();
        recognition->sendPartial(QStringLiteral("after"));
        QTRY_COMPARE(heard.errors, QList<SpeechError::Code>{SpeechError::Code::Canceled});
        QCOMPARE(heard.partials, QStringList{QStringLiteral("before")});
        // Drains anything still queued, so a second Canceled would show in the size check below.
        QCoreApplication::processEvents();
        QCOMPARE(heard.errors.size(), 1);
    }

    void unavailableLocaleReportsAnError()
    {
        auto backend = std::make_shared<ScriptedSpeechBackend>();
        // Only en-US is supported, so the zh-HK recogniser below is unavailable.
        backend->setSupportedLocales({QStringLiteral("en-US")});
        SpeechBackend::install(backend);
        SpeechRecognizer recognizer(QStringLiteral("zh-HK"));
        QVERIFY(!recognizer.isAvailable());
        Heard heard;
        auto task = recognizer.recognitionTask(std::make_shared<SpeechAudioBufferRecognitionRequest>(), heard.handler());
        QTRY_COMPARE(heard.errors, QList<SpeechError::Code>{SpeechError::Code::Unavailable});
        // The Unavailable error comes without a backend recognition ever being started.
        QVERIFY(!backend->lastRecognition());
    }

    void authorizationRequestIsAnsweredOnAnotherThread()
    {
        auto backend = std::make_shared<ScriptedSpeechBackend>();
        backend->setAuthorizationStatus(SpeechAuthorizationStatus::NotDetermined);
        // The status reads NotDetermined until asked; Denied is what the backend answers when the
        // request is made.
        backend->setAuthorizationAnswer(SpeechAuthorizationStatus::Denied);
        SpeechBackend::install(backend);
        QCOMPARE(SpeechRecognizer::authorizationStatus(), SpeechAuthorizationStatus::NotDetermined);
        // Atomics, because the callback writes from another thread while the main thread polls in
        // QTRY_COMPARE.
        std::atomic<int> answer{-1};
        std::atomic<bool> otherThread{false};
        QThread* mainThread = QThread::currentThread();
        SpeechRecognizer::requestAuthorization([&](SpeechAuthorizationStatus status) {
            otherThread = QThread::currentThread() != mainThread;
            answer = int(status);
        });
        QTRY_COMPARE(answer.load(), int(SpeechAuthorizationStatus::Denied));
        QVERIFY(otherThread.load());
        // Once answered, the stored status reads the answer.
        QCOMPARE(SpeechRecognizer::authorizationStatus(), SpeechAuthorizationStatus::Denied);
    }

    // An engine error ends the utterance as a failure (not as silence that never ends), and
    // the next utterance is spoken.
    void synthesizerEngineError()
    {
        auto engine = std::make_shared<ScriptedSpeechSynthesisBackend>();
        engine->setFailing(true);
        SpeechSynthesisBackend::install(engine);
        SpeechSynthesizer synthesizer;
        SynthesisReports told;
        synthesizer.setDelegate(&told);
        // ignoreMessage both hides the warning and fails the test if it never appears, so it is
        // set before the call that causes it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the engine failed: scripted engine error"));
        synthesizer.speakUtterance(std::make_shared<SpeechUtterance>(QStringLiteral("hello")));
        // Speaking counts from the call itself, before the engine's failure arrives.
        QVERIFY(synthesizer.isSpeaking());
        QTRY_COMPARE(told.failures, QList{SpeechSynthesisFailure::EngineError});
        QVERIFY(!synthesizer.isSpeaking());

        engine->setFailing(false);
        synthesizer.speakUtterance(std::make_shared<SpeechUtterance>(QStringLiteral("again")));
        QTRY_VERIFY(engine->speaking());
        engine->finishSpeaking();
        QTRY_COMPARE(told.finished, 1);
        QVERIFY(!synthesizer.isSpeaking());
        // The second utterance adds a finish and no further failure.
        QCOMPARE(told.failures.size(), 1);
    }

    // An engine that never answers, or stops answering after a reading and its stop: the main
    // loop goes on, the utterance is given up in bounded time, nothing more is asked of that
    // engine, the synthesiser's end does not wait for it, and once it answers again it speaks.
    void synthesizerHungEngine_data()
    {
        QTest::addColumn<int>("answered");
        QTest::newRow("never answers") << 0;
        // Two answered calls are one speak and one stop, which one round of the loop below uses
        // up.
        QTest::newRow("stops answering after two calls") << 2;
    }
    void synthesizerHungEngine()
    {
        QFETCH(int, answered);
        auto engine = std::make_shared<ScriptedSpeechSynthesisBackend>();
        engine->stopAnsweringAfter(answered);
        SpeechSynthesisBackend::install(engine);
        auto synthesizer = std::make_unique<SpeechSynthesizer>();
        SynthesisReports told;
        synthesizer->setDelegate(&told);
        const auto utterance = std::make_shared<SpeechUtterance>(QStringLiteral("hello"));
        // Steps by two because each round makes a speak call and a stop call; with 0 answered it
        // does not run.
        for (int call = 0; call < answered; call += 2) {
            synthesizer->speakUtterance(utterance);
            QTRY_VERIFY(engine->speaking());
            QVERIFY(synthesizer->stopSpeakingAtBoundary(SpeechSynthesizer::Boundary::Immediate));
            // The engine must be idle again before the call that will hang.
            QTRY_VERIFY(!engine->speaking());
        }

        // Counts main-loop turns every 10 ms to show the loop kept running while the engine was
        // blocked.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no progress from the engine"));
        synthesizer->speakUtterance(utterance);
        // The engine has taken the speak call and is blocked inside it.
        QTRY_COMPARE(engine->blockedCalls(), 1);
        const int before = ticks;
        QTRY_COMPARE_WITH_TIMEOUT(told.failures, QList{SpeechSynthesisFailure::NoProgress},
                                  inMs(SpeechSynthesizer::kNoProgressTimeout) + waits::bound(5000));
        // Over 100 ticks at 10 ms means the loop ran for about a second or more of that wait.
        QVERIFY2(ticks - before > 100, "the main loop stood still while the engine hung");
        QVERIFY(!synthesizer->isSpeaking());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has not answered"));
        // The engine is still blocked, so this utterance fails as EngineNotAnswering, and the
        // blocked count staying at 1 shows no second call went into the engine.
        synthesizer->speakUtterance(utterance);
        QTRY_COMPARE(told.failures.size(), 2);
        QCOMPARE(told.failures.last(), SpeechSynthesisFailure::EngineNotAnswering);
        QCOMPARE(engine->blockedCalls(), 1);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not let go"));
        QElapsedTimer ending;
        ending.start();
        // Destroying the synthesiser must return within kQuitWait plus a bound, leaving the
        // blocked engine thread behind, which leftBehind counts.
        synthesizer.reset();
        QVERIFY2(ending.elapsed() < inMs(kit::SpeechEngineThread::kQuitWait) + waits::bound(1000), "the end waited on the engine");
        QCOMPARE(kit::SpeechEngineThread::leftBehind(), 1);

        // While that thread still waits, a new synthesiser sends no other thread into the engine.
        SpeechSynthesizer next;
        SynthesisReports nextReports;
        next.setDelegate(&nextReports);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has not answered"));
        next.speakUtterance(utterance);
        QTRY_COMPARE(nextReports.failures, QList{SpeechSynthesisFailure::EngineNotAnswering});

        // Freeing the blocked call lets the left-behind thread end; after that the same engine
        // speaks for the new synthesiser without a new failure.
        engine->releaseBlockedCalls();
        QTRY_COMPARE(kit::SpeechEngineThread::leftBehind(), 0);
        next.speakUtterance(utterance);
        QTRY_VERIFY(engine->speaking());
        QCOMPARE(nextReports.failures.size(), 1);
    }

    // The real recogniser knows US English only.
    void pocketSphinxLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("available");
        QTest::newRow("en-US") << QStringLiteral("en-US") << true;
        QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << false;
        QTest::newRow("zh-HK") << QStringLiteral("zh-HK") << false;
    }
    void pocketSphinxLocales()
    {
        QFETCH(QString, locale);
        QFETCH(bool, available);
        // An empty model directory means the model is absent, and the row is skipped rather than
        // failed.
        if (kit::SpeechModel::englishDirectory().isEmpty())
            QSKIP("the PocketSphinx US English model is not installed");
        QCOMPARE(SpeechRecognizer(locale).isAvailable(), available);
    }

    // Spoken English (synthesised, 22.05 kHz) goes through the real recogniser to words.
    void pocketSphinxHearsSpokenEnglish()
    {
        if (kit::SpeechModel::englishDirectory().isEmpty())
            QSKIP("the PocketSphinx US English model is not installed");
        const AudioPCMBuffer audio = spokenEnglish(QStringLiteral("hello world, open the door"));
        if (audio.frameLength() == 0)
            QSKIP("espeak-ng is not installed");
        // At 22.05 kHz, 16000 frames is about 0.73 s, so synthesis must have produced more than a
        // blip.
        QVERIFY(audio.frameLength() > 16000);

        SpeechRecognizer recognizer(QStringLiteral("en-US"));
        auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
        Heard heard;
        auto task = recognizer.recognitionTask(request, heard.handler());
        feedInTapBuffers(*request, audio);
        request->endAudio();
        // The model is read from disk and the audio decoded on the recogniser's thread.
        QTRY_VERIFY_WITH_TIMEOUT(!heard.finals.isEmpty() || !heard.errors.isEmpty(), waits::kLoadMs);
        QVERIFY2(heard.errors.isEmpty(), "the recogniser reported an error");
        // Only a non-empty final is required, not the exact words, since the recogniser's wording
        // may vary.
        QVERIFY(!heard.finals.first().isEmpty());
        QVERIFY(!heard.partials.isEmpty());
        QVERIFY(heard.onMainThread);
    }

    void pocketSphinxSilenceIsNoSpeech()
    {
        if (kit::SpeechModel::englishDirectory().isEmpty())
            QSKIP("the PocketSphinx US English model is not installed");
        SpeechRecognizer recognizer(QStringLiteral("en-US"));
        auto request = std::make_shared<SpeechAudioBufferRecognitionRequest>();
        Heard heard;
        auto task = recognizer.recognitionTask(request, heard.handler());
        // 48000 zero samples in stereo are 24000 frames, half a second of silence at 48 kHz.
        feedInTapBuffers(*request, AudioPCMBuffer({48000, 2}, std::vector<qint16>(48000)));
        request->endAudio();
        QTRY_VERIFY_WITH_TIMEOUT(!heard.finals.isEmpty() || !heard.errors.isEmpty(), waits::kLoadMs);
        // The wait ends on the first final or error, so a final arriving before the NoSpeech error
        // leaves errors empty and fails here.
        QCOMPARE(heard.errors, QList<SpeechError::Code>{SpeechError::Code::NoSpeech});
    }
};

// A QCoreApplication without GUI, whose event loop runs the QTRY waits and the queued callbacks.
QTEST_GUILESS_MAIN(SpeechTest)
#include "tst_speech.moc"
