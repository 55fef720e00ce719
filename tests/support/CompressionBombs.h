#pragma once
#include "Compressed.h"
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "StallWatch.h"
#include "WaitBounds.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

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
// windows, and room for a sanitizer's bookkeeping) and the longest wait of an event loop: a turn
// decodes a slice of a few milliseconds, so the longest gap of a 10 ms timer meanwhile on a
// thread that does nothing else (what this machine's load alone makes of such a timer), and
// 50 ms more (150 and 250 ms in the sanitizer builds, whose slices, parsed events included, are
// that much slower). A stall of 300 ms is over it in every build.
inline constexpr qint64 kMaxDecodingPeakBytes = qint64(160) << 20;
inline constexpr qint64 kDecodingStallMarginMs = 50 * (waits::kSlowdown > 1 ? waits::kSlowdown - 1 : 1);

// The longest gap between the ticks of a 10 ms timer on a thread of its own with nothing else to
// do, while it lives.
class QuietStallWatch final {
public:
    QuietStallWatch();
    ~QuietStallWatch();
    QuietStallWatch(const QuietStallWatch&) = delete;
    QuietStallWatch& operator=(const QuietStallWatch&) = delete;
    [[nodiscard]] qint64 longestMs() const { return longest.load(); }

private:
    std::atomic<qint64> longest{0};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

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
    // The longest an event loop may stall, as far as is known now.
    [[nodiscard]] qint64 stallBoundMs() const { return quiet.longestMs() + kDecodingStallMarginMs; }

private:
    QuietStallWatch quiet;
    HostileFiles::MemoryCeiling ceiling;
    PeakMemory peak;
    StallWatch stalls;
};
