/*
 * Turns spoken words into PCM samples for tests. spokenEnglish runs espeak-ng to write a WAVE file
 * into a temporary folder and hands it to readWave. readWave walks the RIFF chunks, keeps the fmt
 * chunk's channel count, rate and bit depth, and decodes the first 16-bit data chunk it meets.
 */
#include "SpokenAudio.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

kit::AudioPCMBuffer readWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    kit::AudioFormat format;
    int bits = 0;
    // Each chunk is an 8-byte header (id, little-endian size) and a body padded to an even length.
    // A fmt chunk must come before data, because data is taken only once bits is 16.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char* body = bytes.constData() + at + 8;
        if (id == "fmt " && size >= 16) {
            format.channelCount = qFromLittleEndian<quint16>(body + 2);
            format.sampleRate = qFromLittleEndian<quint32>(body + 4);
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data" && bits == 16) {
            // A declared size past the file's end is cut to the bytes present. For example, a size
            // of 1000 with 600 bytes left yields 300 samples.
            const qsizetype usable = std::min(size, bytes.size() - at - 8);
            std::vector<qint16> samples(size_t(usable / 2));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = qFromLittleEndian<qint16>(body + 2 * i);
            return kit::AudioPCMBuffer(format, std::move(samples));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

kit::AudioPCMBuffer spokenEnglish(const QString& words)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    QTemporaryDir dir;
    if (espeak.isEmpty() || !dir.isValid())
        return {};
    const QString wave = dir.filePath(QStringLiteral("speech.wav"));
    // The file is read before dir leaves scope and removes its folder.
    if (QProcess::execute(espeak, {QStringLiteral("-w"), wave, words}) != 0)
        return {};
    return readWave(wave);
}
