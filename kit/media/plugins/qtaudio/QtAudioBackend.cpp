/*
 * Audio on Qt Multimedia. Capture runs a QAudioSource in a worker moved onto a QThread of its own.
 * Start and stop run on that thread through blocking queued calls, and only whole 16-bit frames
 * are handed to the sink. The click sound is read once from a WAVE resource and played from memory
 * by a ClickPlayer parented to the application object. The backend holds it through a QPointer, so
 * it sees when the application has deleted it first. Permission is always granted, and the reply
 * comes on a pool thread.
 */
#include "kit/media/plugins/qtaudio/QtAudioBackend.h"

#include "kit/core/Log.h"
#include "kit/core/Plugin.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <optional>

namespace kit {

namespace {

// Only this sound number plays; any other is ignored.
constexpr int kClickSoundID = 1520;
constexpr float kClickVolume = 0.6f;

// A short sound as 16-bit PCM samples.
struct PcmClip final {
    QAudioFormat format;
    QByteArray samples;
};

// Reads a RIFF/WAVE file of 16-bit PCM; anything else reads as nothing.
std::optional<PcmClip> readWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The file must start with "RIFF" and carry "WAVE" at offset 8; chunks begin at offset 12.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto u16 = [&bytes](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&bytes](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    PcmClip clip;
    bool haveFormat = false;
    // Each chunk has a four-byte id, a little-endian four-byte size and a body.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // A chunk claiming more bytes than remain rejects the whole file.
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            // This requires format tag 1 (PCM), 16 bits per sample at offset 14, and a non-zero
            // channel count and sample rate.
            if (u16(body) != 1 || u16(body + 14) != 16 || u16(body + 2) == 0 || u32(body + 4) == 0)
                return std::nullopt;
            clip.format.setChannelCount(u16(body + 2));
            clip.format.setSampleRate(int(u32(body + 4)));
            clip.format.setSampleFormat(QAudioFormat::Int16);
            haveFormat = true;
        } else if (id == "data") {
            // When there are several data chunks, the last one read wins.
            clip.samples = bytes.mid(body, size);
        }
        // Odd-sized chunks are padded: a 3-byte body puts the next chunk at body + 4.
        at = body + size + (size & 1);
    }
    if (!haveFormat || clip.samples.isEmpty())
        return std::nullopt;
    return clip;
}

QAudioFormat qtFormat(const AudioFormat& format)
{
    QAudioFormat f;
    f.setSampleRate(int(format.sampleRate));
    f.setChannelCount(format.channelCount);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// Lives on the capture thread: QAudioSource reports its data through that thread's event loop.
class CaptureWorker final : public QObject {
public:
    CaptureWorker(QAudioDevice device, AudioFormat format, AudioCapture::Sink sink)
        : device(std::move(device)), format(format), sink(std::move(sink))
    {
    }

    QString start()
    {
        // The source is a child of the worker, so it lives on the capture thread and goes with the
        // worker.
        source = new QAudioSource(device, qtFormat(format), this);
        io = source->start();
        // An empty string means success; QtAudioCapture::start passes the message on as the
        // failure.
        if (!io || source->error() != QAudio::NoError || source->state() == QAudio::StoppedState)
            return QStringLiteral("the microphone could not be opened (error %1)").arg(int(source->error()));
        // With the worker as context, readAvailable runs on the capture thread.
        QObject::connect(io, &QIODevice::readyRead, this, [this] { readAvailable(); });
        return {};
    }

    void stop()
    {
        // stop also works when start failed, deleting the source it left, and when start never
        // ran.
        if (source)
            source->stop();
        delete source;
        source = nullptr;
        io = nullptr;
    }

private:
    void readAvailable()
    {
        const QByteArray bytes = io->readAll();
        pending.append(bytes);
        const qsizetype frameBytes = qsizetype(sizeof(qint16)) * format.channelCount;
        // Bytes of an incomplete frame wait in pending. With 2 channels a frame is 4 bytes, so 10
        // pending bytes hand on 8 and keep 2.
        const qsizetype usable = pending.size() - pending.size() % frameBytes;
        if (usable <= 0)
            return;
        std::vector<qint16> samples(size_t(usable) / sizeof(qint16));
        memcpy(samples.data(), pending.constData(), size_t(usable));
        pending.remove(0, usable);
        // The sink is called on the capture thread.
        sink(AudioPCMBuffer(format, std::move(samples)));
    }

    QAudioDevice device;
    AudioFormat format;
    AudioCapture::Sink sink;
    QAudioSource* source = nullptr;
    QIODevice* io = nullptr;
    QByteArray pending;
};

class QtAudioCapture final : public AudioCapture {
public:
    QtAudioCapture(QAudioDevice device, AudioFormat format, Sink sink)
        : worker(new CaptureWorker(std::move(device), format, std::move(sink)))
    {
        thread.setObjectName(QStringLiteral("talqo-audio-capture"));
        // The worker is moved before the thread starts, so everything it runs happens on that
        // thread.
        worker->moveToThread(&thread);
        thread.start();
    }

    ~QtAudioCapture() override
    {
        // stop runs on the capture thread and is waited for, so no readyRead arrives afterwards.
        // This must not run on the capture thread itself, where a blocking queued call deadlocks.
        QMetaObject::invokeMethod(worker, [this] { worker->stop(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // The capture thread has finished: nothing can run on the worker any more.
        delete worker;
    }

    [[nodiscard]] QString start()
    {
        QString error;
        // The blocking call returns only after the lambda has run, so error is filled in by then.
        QMetaObject::invokeMethod(worker, [this, &error] { error = worker->start(); },
                                  Qt::BlockingQueuedConnection);
        return error;
    }

private:
    QThread thread;
    CaptureWorker* worker;
};

} // namespace

// Plays the click from memory through a QAudioSink. QSoundEffect is not used: its process-wide
// sample cache can deadlock at exit while a load is under way. The player belongs to the
// application object, so its sink is gone before the application is.
class QtAudioBackend::ClickPlayer final : public QObject {
public:
    ClickPlayer(const QAudioDevice& device, const PcmClip& clip, QObject* parent)
        : QObject(parent), sink(new QAudioSink(device, clip.format, this))
    {
        buffer.setData(clip.samples);
        buffer.open(QIODevice::ReadOnly);
        sink->setVolume(kClickVolume);
    }

    void play()
    {
        // A click while one is playing starts it again.
        sink->stop();
        // Rewinding lets the same in-memory clip play from its start each time.
        buffer.seek(0);
        sink->start(&buffer);
    }

private:
    QBuffer buffer;
    QAudioSink* sink;
};

QtAudioBackend::QtAudioBackend() = default;

QtAudioBackend::~QtAudioBackend()
{
    // If the application object already deleted the player, the QPointer gives null and nothing is
    // deleted.
    delete click.data();
}

RecordPermission QtAudioBackend::recordPermission()
{
    return RecordPermission::Granted;
}

void QtAudioBackend::requestRecordPermission(std::function<void(bool granted)> reply)
{
    QThreadPool::globalInstance()->start([reply = std::move(reply)] { reply(true); });
}

AudioFormat QtAudioBackend::inputFormat()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // Without a microphone the format is default-constructed.
    if (device.isNull())
        return {};
    const QAudioFormat preferred = device.preferredFormat();
    // 16-bit samples in the device's own rate and channels when it takes them, else mono at a
    // common rate: the recogniser resamples whatever comes.
    const AudioFormat candidates[] = {{double(preferred.sampleRate()), preferred.channelCount()},
                                      {double(preferred.sampleRate()), 1},
                                      {48000, 1},
                                      {44100, 1},
                                      {16000, 1}};
    // The first candidate that is valid and reported supported wins. The preferred-format entries
    // are skipped when the device reports, for example, a zero rate.
    for (const AudioFormat& candidate : candidates) {
        if (candidate.isValid() && device.isFormatSupported(qtFormat(candidate)))
            return candidate;
    }
    // When no candidate is reported supported, 48 kHz mono is tried anyway.
    return {48000, 1};
}

std::unique_ptr<AudioCapture> QtAudioBackend::startCapture(const AudioFormat& format,
                                                           AudioCapture::Sink sink, QString* error)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QString failure;
    std::unique_ptr<QtAudioCapture> capture;
    if (device.isNull()) {
        failure = QStringLiteral("there is no microphone");
    } else if (!format.isValid()) {
        failure = QStringLiteral("the capture format is not valid");
    } else {
        capture = std::make_unique<QtAudioCapture>(device, format, std::move(sink));
        // If start fails, capture goes out of scope on return, and its destructor stops the worker
        // and joins the thread.
        failure = capture->start();
    }
    if (failure.isEmpty())
        return capture;
    qCDebug(lcKit) << "audio capture:" << failure;
    if (error)
        *error = failure;
    return nullptr;
}

void QtAudioBackend::playSystemSound(int soundID)
{
    // Without an application object there is nothing to parent the player to, so nothing plays.
    if (soundID != kClickSoundID || !QCoreApplication::instance())
        return;
    // The player is made on first use. A failure leaves click null, so the next call tries again.
    if (!click) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        const std::optional<PcmClip> clip = readWave(QStringLiteral(":/kit/sounds/1520.wav"));
        if (!clip || !device.isFormatSupported(clip->format)) {
            qCDebug(lcKit) << "system sound: the click cannot be played on this output";
            return;
        }
        // Parented to the application, so its sink is deleted with the application object.
        click = new ClickPlayer(device, *clip, QCoreApplication::instance());
    }
    click->play();
}

} // namespace kit

extern "C" KIT_PLUGIN_EXPORT void* kit_plugin_create_qtaudio()
{
    return static_cast<kit::AudioBackend*>(new kit::QtAudioBackend);
}
