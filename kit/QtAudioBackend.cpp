/*
 * Records from the default microphone and plays the click sound through Qt Multimedia.
 * startCapture builds a QtAudioCapture, which owns a thread and a CaptureWorker moved onto that
 * thread. start and stop run on the thread through blocking queued calls, so the caller gets the
 * outcome synchronously while QAudioSource's signals arrive on the capture thread. The worker
 * hands whole frames of 16-bit samples to the sink from there. Permission always counts as
 * granted, and inputFormat picks the first of a few formats the device accepts.
 */
#include "kit/QtAudioBackend.h"

#include "kit/Log.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

namespace kit {

namespace {

// The only sound ID playSystemSound answers; every other ID is ignored.
constexpr int kClickSoundID = 1520;

// Only the rate and channel count come from the format; the sample type is always signed 16-bit,
// which readAvailable relies on when it copies bytes into qint16 samples.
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
        // Parented to the worker, so it is created on, and belongs to, the capture thread this
        // runs on.
        source = new QAudioSource(device, qtFormat(format), this);
        io = source->start();
        // A null device, a reported error or a source that has already stopped all count as
        // failure, and the error code goes into the message.
        if (!io || source->error() != QAudio::NoError || source->state() == QAudio::StoppedState)
            return QStringLiteral("the microphone could not be opened (error %1)").arg(int(source->error()));
        // From here on, data is read on the capture thread each time the device signals.
        QObject::connect(io, &QIODevice::readyRead, this, [this] { readAvailable(); });
        return {};
    }

    void stop()
    {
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
        // Only whole frames are passed on: with two channels a frame is 4 bytes, so 10 pending
        // bytes give 8 usable ones and 2 wait for the next read.
        const qsizetype usable = pending.size() - pending.size() % frameBytes;
        if (usable <= 0)
            return;
        std::vector<qint16> samples(size_t(usable) / sizeof(qint16));
        memcpy(samples.data(), pending.constData(), size_t(usable));
        pending.remove(0, usable);
        // The sink runs on the capture thread, not on the thread that started the capture.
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
        // From here on, the worker's queued calls run on this thread.
        worker->moveToThread(&thread);
        thread.start();
    }

    ~QtAudioCapture() override
    {
        // Blocks until stop has run on the capture thread, so the source is gone before the thread
        // is asked to quit.
        QMetaObject::invokeMethod(worker, [this] { worker->stop(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // The capture thread has finished: nothing can run on the worker any more.
        delete worker;
    }

    [[nodiscard]] QString start()
    {
        QString error;
        // Runs start on the capture thread and waits for it, so error is set before it is
        // returned; an empty string means success.
        QMetaObject::invokeMethod(worker, [this, &error] { error = worker->start(); },
                                  Qt::BlockingQueuedConnection);
        return error;
    }

private:
    QThread thread;
    CaptureWorker* worker;
};

} // namespace

QtAudioBackend::QtAudioBackend() = default;

QtAudioBackend::~QtAudioBackend()
{
    // The QPointer becomes null if the effect was deleted elsewhere, and deleting null does
    // nothing.
    delete click.data();
}

RecordPermission QtAudioBackend::recordPermission()
{
    return RecordPermission::Granted;
}

void QtAudioBackend::requestRecordPermission(std::function<void(bool granted)> reply)
{
    // The reply, always true, comes from a thread-pool thread rather than the caller's.
    QThreadPool::globalInstance()->start([reply = std::move(reply)] { reply(true); });
}

AudioFormat QtAudioBackend::inputFormat()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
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
    for (const AudioFormat& candidate : candidates) {
        if (candidate.isValid() && device.isFormatSupported(qtFormat(candidate)))
            return candidate;
    }
    // Returned even when the device accepted no candidate, leaving any failure to show when
    // capture starts.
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
        // On failure, capture is destroyed on return, which stops the worker and joins its thread.
        failure = capture->start();
    }
    if (failure.isEmpty())
        return capture;
    qCWarning(lcKit) << "audio capture:" << failure;
    if (error)
        *error = failure;
    return nullptr;
}

void QtAudioBackend::playSystemSound(int soundID)
{
    if (soundID != kClickSoundID)
        return;
    // The effect is created on first use and reused for later clicks.
    if (!click) {
        click = new QSoundEffect;
        click->setSource(QUrl(QStringLiteral("qrc:/kit/sounds/1520.wav")));
        click->setVolume(0.6f);
    }
    click->play();
}

} // namespace kit
