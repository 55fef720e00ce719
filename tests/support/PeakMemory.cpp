/*
 * Measures how much peak resident memory grows, using /proc/self/status: the constructor resets
 * the kernel's high-water mark where it is allowed and records a baseline, and grownBytes()
 * subtracts that baseline from the current VmHWM.
 */
#include "PeakMemory.h"

#include <QFile>

#include <algorithm>

namespace {

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 when missing.
qint64 statusBytes(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

PeakMemory::PeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    // After a reset the peak restarts at the current RSS, so VmRSS is the baseline; without a
    // reset, the peak so far is.
    start = statusBytes(reset ? "VmRSS" : "VmHWM");
}

qint64 PeakMemory::grownBytes() const { return std::max<qint64>(0, statusBytes("VmHWM") - start); }
