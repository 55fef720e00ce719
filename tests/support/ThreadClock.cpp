/*
 * Reads one thread's schedstat from /proc, by default the constructing thread's, giving its run
 * and wait nanoseconds.
 */
#include "ThreadClock.h"

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

ThreadClock::ThreadClock() : thread(gettid()) {}

ThreadClock::Times ThreadClock::now() const
{
    Times times;
    const QByteArray path = "/proc/self/task/" + QByteArray::number(thread) + "/schedstat";
    // A missing file or a short read leaves both times zero.
    if (FILE* file = std::fopen(path.constData(), "r")) {
        long long ran = 0;
        long long waited = 0;
        if (std::fscanf(file, "%lld %lld", &ran, &waited) == 2) {
            times.ranNs = ran;
            times.waitedNs = waited;
        }
        std::fclose(file);
    }
    return times;
}
