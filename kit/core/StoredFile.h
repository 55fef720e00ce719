#pragma once
#include "kit/core/AtomicFile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kit {

// The writing side of one stored file's owner: the owner keeps the file's state in memory for the
// life of the process and hands each new state here as a snapshot; the snapshots are written whole,
// in the order given, on the save queue, a newer one replacing one not written yet. A write that
// fails leaves the state unsaved: it is written again with the next change, after a short back-off,
// and by the quit (finishAll), which tries a few times more on the save queue and then gives the
// state up with one warning. Any thread.
class StoredFile final {
public:
    // What a snapshot writes: its bytes, or why the file's reader would refuse them (then nothing
    // is written and the file keeps what it held).
    struct Encoded {
        QByteArray bytes;
        QString refusal;
    };
    // Holds its own copy of the state; may run more than once (a retried write), on any thread.
    using Snapshot = std::function<Encoded()>;
    // Runs on the save queue once the state it came with, or a newer one, was written, or its
    // write failed.
    using Settled = std::function<void()>;

    StoredFile(const QString& path, const AtomicFile::Rules& rules);
    ~StoredFile();
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    // The owner's newest state, written on the save queue. The owner calls it while it holds its
    // own lock on the state, so that the snapshots come in the order of the changes.
    void save(Snapshot snapshot, Settled settled = {});
    // The owner's newest state, kept unsaved until the next save or saveNow (a process without an
    // application object, which writes when it says so).
    void keep(Snapshot snapshot);
    // Writes the newest unsaved state, if any, on the calling thread, waiting for the disk (threads
    // that may wait, never the main thread): true when none is left unsaved.
    bool saveNow();
    [[nodiscard]] bool hasUnsaved() const;

    // For the quit: every state not written yet is written now on the save queue, back-offs cut
    // short; Dispatch::waitForSaves then waits until each is written or given up.
    static void finishAll();

    // How long a failed write waits before it is tried again (doubling up to kLongestRetryMs).
    static constexpr int kRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;
    // Writes the quit makes of a state that keeps failing before it is given up.
    static constexpr int kQuitAttempts = 3;
    static constexpr int kQuitRetryMs = 250;

    struct Core;

private:
    std::shared_ptr<Core> core;
};

} // namespace kit
