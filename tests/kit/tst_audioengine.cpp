#include "kit/media/AudioEngine.h"
#include "kit/media/AudioSession.h"
#include "kit/system/SettingsPage.h"
#include "kit/media/SystemSound.h"
#include "kit/testing/ScriptedAudioBackend.h"
#include "support/WaitBounds.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using kit::AudioBackend;
using kit::AudioEngine;
using kit::AudioFormat;
using kit::AudioPCMBuffer;
using kit::RecordPermission;
using kit::testing::ScriptedAudioBackend;

namespace {
// What a tap block saw, written on the capture thread.
struct TapLog {
    std::mutex mutex;
    std::vector<int> frames;
    std::vector<AudioFormat> formats;
    bool offMainThread = true;

    kit::AudioInputNode::TapBlock block(std::thread::id mainThread)
    {
        return [this, mainThread](const AudioPCMBuffer& buffer) {
            std::lock_guard lock(mutex);
            frames.push_back(buffer.frameLength());
            formats.push_back(buffer.format());
            offMainThread = offMainThread && std::this_thread::get_id() != mainThread;
        };
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// The threads of this process, by id, with their names.
QMap<QString, QString> threads()
{
    QMap<QString, QString> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        names.insert(task, comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString());
    }
    return names;
}

// Plays the click in a fresh process and leaves at once. Qt's sample cache (behind QSoundEffect)
// starts a loading thread for it that can deadlock the exit; the click must start no thread at
// all. Reports any thread that playing started, and fails with it.
int playClickAndExit()
{
    (void)AudioBackend::current()->inputFormat(); // the audio system's own threads are up
    const QMap<QString, QString> before = threads();
    kit::SystemSound::play(1520);
    const QMap<QString, QString> after = threads();
    QStringList started;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            started << it.value();
    std::fputs(qPrintable(started.join(u',')), stdout);
    return started.isEmpty() ? 0 : 1;
}

const QString kPlayClickAndExit = QStringLiteral("--play-click-and-exit");
} // namespace

class AudioEngineTest final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        backend = std::make_shared<ScriptedAudioBackend>();
        AudioBackend::install(backend);
    }
    void cleanup() { AudioBackend::install(nullptr); }

    // The tap hands on whole buffers of the asked size, in the node's format, on the capture thread.
    void tapDeliversBuffersOfItsSize_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48 kHz mono") << 48000.0 << 1;
        QTest::newRow("44.1 kHz stereo") << 44100.0 << 2;
    }
    void tapDeliversBuffersOfItsSize()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        backend->setInputFormat({rate, channels});
        AudioEngine engine;
        const AudioFormat format = engine.inputNode()->outputFormatForBus(0);
        QCOMPARE(format, (AudioFormat{rate, channels}));
        TapLog log;
        engine.inputNode()->installTapOnBus(0, 1024, format, log.block(std::this_thread::get_id()));
        engine.prepare();
        QString error;
        QVERIFY(engine.startAndReturnError(&error));
        QVERIFY(engine.isRunning());
        QVERIFY(backend->feed(backend->tone(1500)));
        QCOMPARE(log.count(), size_t(1));
        QVERIFY(backend->feed(backend->tone(600)));
        QCOMPARE(log.count(), size_t(2));
        QCOMPARE(log.frames, (std::vector<int>{1024, 1024}));
        QCOMPARE(log.formats.front(), format);
        QVERIFY(log.offMainThread);

        engine.stop();
        QVERIFY(!engine.isRunning());
        QVERIFY(!backend->feed(backend->tone(2048)));
        QCOMPARE(log.count(), size_t(2));
    }

    // The phone stops the program on a second tap; ours refuses it and keeps the first.
    void secondTapIsRefused()
    {
        AudioEngine engine;
        auto* node = engine.inputNode();
        const AudioFormat format = node->outputFormatForBus(0);
        TapLog first;
        TapLog second;
        node->installTapOnBus(0, 1024, format, first.block(std::this_thread::get_id()));
        QTest::ignoreMessage(QtWarningMsg, "audio input: refused a second tap on bus 0");
        node->installTapOnBus(0, 1024, format, second.block(std::this_thread::get_id()));
        QVERIFY(engine.startAndReturnError());
        QVERIFY(backend->feed(backend->tone(1024)));
        QCOMPARE(first.count(), size_t(1));
        QCOMPARE(second.count(), size_t(0));

        node->removeTapOnBus(0);
        node->installTapOnBus(0, 1024, format, second.block(std::this_thread::get_id()));
        QVERIFY(backend->feed(backend->tone(1024)));
        QCOMPARE(first.count(), size_t(1));
        QCOMPARE(second.count(), size_t(1));
    }

    void failedStartLeavesEngineStopped()
    {
        backend->setStartError(QStringLiteral("device busy"));
        AudioEngine engine;
        QString error;
        QVERIFY(!engine.startAndReturnError(&error));
        QCOMPARE(error, QStringLiteral("device busy"));
        QVERIFY(!engine.isRunning());
        QVERIFY(!backend->isCapturing());
        engine.stop();
        backend->setStartError({});
        QVERIFY(engine.startAndReturnError(&error));
        QVERIFY(backend->isCapturing());
    }

    // The permission request is answered on another thread, and the answer sticks.
    void recordPermissionRequest_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("denied") << false;
    }
    void recordPermissionRequest()
    {
        QFETCH(bool, granted);
        backend->setRecordPermission(RecordPermission::Undetermined);
        backend->setPermissionAnswer(granted);
        auto& session = kit::AudioSession::sharedInstance();
        QCOMPARE(session.recordPermission(), RecordPermission::Undetermined);
        std::atomic<int> answer{-1};
        std::atomic<bool> otherThread{false};
        const auto mainThread = std::this_thread::get_id();
        session.requestRecordPermission([&](bool ok) {
            otherThread = std::this_thread::get_id() != mainThread;
            answer = ok ? 1 : 0;
        });
        QTRY_VERIFY(answer.load() != -1);
        QCOMPARE(answer.load() == 1, granted);
        QVERIFY(otherThread.load());
        QCOMPARE(session.recordPermission(), granted ? RecordPermission::Granted : RecordPermission::Denied);
    }

    void systemSoundAndSettingsPageAreRecorded()
    {
        kit::SystemSound::play(1520);
        QCOMPARE(backend->playedSounds(), QList<int>{1520});
        const int before = kit::SettingsPage::openCount();
        kit::SettingsPage::open();
        QCOMPARE(kit::SettingsPage::openCount(), before + 1);
    }

    // The machine's own microphone: it records, or the start fails with a reason; never a crash.
    void realMicrophoneStartsOrFailsCleanly()
    {
        AudioBackend::install(nullptr);
        AudioEngine engine;
        std::atomic<int> buffers{0};
        auto* node = engine.inputNode();
        const AudioFormat format = node->outputFormatForBus(0);
        if (format.isValid())
            node->installTapOnBus(0, 1024, format, [&](const AudioPCMBuffer&) { ++buffers; });
        QString error;
        if (engine.startAndReturnError(&error)) {
            QVERIFY(engine.isRunning());
            engine.stop();
        } else {
            QVERIFY(!error.isEmpty());
            QVERIFY(!engine.isRunning());
        }
        node->removeTapOnBus(0);
        // The click plays through whatever output there is, or silently without one.
        kit::SystemSound::play(1520);
        kit::SystemSound::play(4095);
    }

    // Processes that play the click and leave at once, several side by side, start no thread for
    // it and all end cleanly.
    void processesThatPlayedTheClickExit()
    {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 4; ++i) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(QCoreApplication::applicationFilePath(), {kPlayClickAndExit});
        }
        for (const auto& run : runs) {
            QVERIFY2(run->waitForFinished(waits::bound(60000)), "a process that played the click did not exit");
            QCOMPARE(run->exitStatus(), QProcess::NormalExit);
            QVERIFY2(run->exitCode() == 0, qPrintable("threads started: " + run->readAllStandardOutput()));
        }
    }

    // The click of sound 1520 is built into the library as a playable WAV.
    void clickSoundIsBundled()
    {
        QFile click(QStringLiteral(":/kit/sounds/1520.wav"));
        QVERIFY(click.open(QIODevice::ReadOnly));
        const QByteArray head = click.read(12);
        QVERIFY(head.startsWith("RIFF"));
        QCOMPARE(head.mid(8, 4), QByteArray("WAVE"));
    }

private:
    std::shared_ptr<ScriptedAudioBackend> backend;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(kPlayClickAndExit))
        return playClickAndExit();
    AudioEngineTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_audioengine.moc"
