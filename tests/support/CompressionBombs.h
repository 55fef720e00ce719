#pragma once
#include "Compressed.h"
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "StallWatch.h"
#include "WaitBounds.h"

#include <QString>

#include <memory>

class RawReplyServer;

// Compressed bodies of a gigabyte or so of zero bytes, small on the wire: each coding, chains,
// five zstd stages with windows at the 8 MiB a client takes and over it, a stream that goes on
// after its end, and a gigabyte of skipped zstd frames. `overBound` is what a failure at the
// reply's bound says; the others say why they fail.
struct CompressionBomb {
    QByteArray name;
    QByteArray codings;
    QByteArray packed;
    QString reason;
};
QList<CompressionBomb> compressionBombs(const QString& overBound);
// Each bomb as a row over http and then https, in the columns "scheme" (RawReplyServer::Scheme),
// "codings", "packed" and "reason".
void addCompressionBombRows(const QList<CompressionBomb>& bombs);
// The current row's bomb as a reply of `contentType` from a raw reply server that closes once it
// is sent; null when the server cannot start.
std::unique_ptr<RawReplyServer> serveCompressionBomb(const QByteArray& contentType);

// What undoing any of them may cost: the process's peak memory (a 16 MiB body, five stages'
// windows, and room for a sanitizer's bookkeeping) and the longest stall of an event loop, as
// StallWatch counts it (the thread's own working and blocking, never its waits for a processor):
// a turn decodes a slice of a few milliseconds, the watch's timer ticks every 10 ms and a test
// thread's QTRY sleeps up to 10 ms between its looks. Slower builds take longer over a slice, their
// parsing included. A stall of 300 ms is over it in every build.
inline constexpr qint64 kMaxDecodingPeakBytes = qint64(160) << 20;
inline constexpr qint64 kDecodingStallBoundMs = waits::kSlowdown == 1 ? 80 : (waits::kSlowdown <= 4 ? 220 : 280);

// What undoing one costs from now to the check: the process's address space is capped meanwhile
// (a runaway fails the test rather than the machine), and its peak memory and the longest stall
// of this thread's event loop are held to the bounds above.
class DecodingCost final {
public:
    DecodingCost();
    // Empty when within both bounds, else what went over.
    [[nodiscard]] QString overBounds() const;
    // Both figures so far, for the test's log.
    [[nodiscard]] QString figures() const;
    [[nodiscard]] static constexpr qint64 stallBoundMs() { return kDecodingStallBoundMs; }
    // This thread's stalls are counted no more from here (it is about to wait for another to end).
    void endStallWatch() { stalls.stop(); }

private:
    HostileFiles::MemoryCeiling ceiling;
    PeakMemory peak;
    StallWatch stalls;
};
