#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>

// A display for the programs a benchmark starts: the one DISPLAY names, else a virtual X server
// (Xvfb) started here and stopped with this object. The name is empty when there is neither.
class VirtualDisplay final {
public:
    VirtualDisplay()
    {
        name = qEnvironmentVariable("DISPLAY");
        if (!name.isEmpty())
            return;
        // Xvfb picks a free display and writes its number once it takes clients.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(kStartMs))
            number += server.readAllStandardOutput();
        if (number.contains('\n'))
            name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~VirtualDisplay()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        server.waitForFinished(kStartMs);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] QString display() const { return name; }

private:
    static constexpr int kStartMs = 10000;
    QProcess server;
    QString name;
};
