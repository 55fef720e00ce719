#pragma once
#include <QtGlobal>

// How far the process's peak resident memory rises from now on (Linux: VmHWM, whose peak is reset
// through /proc/self/clear_refs; where that is refused, the rise of the peak so far).
class PeakMemory final {
public:
    PeakMemory();
    [[nodiscard]] qint64 grownBytes() const;

private:
    qint64 start = 0;
};
