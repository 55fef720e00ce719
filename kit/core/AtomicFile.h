#pragma once
#include "kit/core/Log.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kit {

// Whole-file writes that replace a file atomically, with one writer per file at a time.
// A write takes its place in line when it is reserved; a write whose place is older than the
// newest one already committed for that file is dropped, so a late write can never bring back
// content that a later one replaced. A write goes to a hidden `.NAME.tmp-XXXXXX` beside the file
// and first removes those that writes to the same file left behind when the process was killed
// (no other name). A write replaces the file only once every byte is on the disk, and never with
// more than the file's reader takes. A symbolic link on the way to a file (the file itself or a
// folder) is followed only when it is the running user's or the system's (the kernel's
// protected-symlinks rule); behind another user's link a file is never read nor written, as a
// path that holds no regular file.
class AtomicFile final {
public:
    // A reserved place in line. Copies share it; once the last copy goes without the place being
    // written or refused, the place settles by itself as dropped, so that no wait is held by a
    // save that never ran.
    struct Ticket {
        QString path;
        quint64 sequence = 0;
        struct Place;
        std::shared_ptr<Place> place;
    };
    enum class Result { Written, Superseded, Failed };
    struct Contents {
        // Unreadable: a regular file that could not be read whole or is larger than asked.
        // NotRegular: a device, pipe, socket or folder (behind links too), or a path through
        // another user's link; never read.
        enum class Status { Read, Missing, Unreadable, NotRegular };
        Status status = Status::Missing;
        QByteArray bytes;
    };

    // How a file is written: `maxBytes` is the most its reader takes, so more is never written;
    // a failed write is a warning on `log`.
    struct Rules {
        qint64 maxBytes = 0;
        const QLoggingCategory& (*log)() = lcKit;
        bool ownerOnly = false;  // mode 0600; otherwise the mode the file had, or 0666 less the umask
    };

    // Reserve the next place in line for the file (call on the thread that took the snapshot).
    [[nodiscard]] static Ticket reserve(const QString& path);
    // Write the bytes for a reserved place (any thread). On failure the file keeps what it held,
    // and the next write of the file tries again. A path that is not a regular file (a device, a
    // pipe, or a link to one) is never written.
    static Result commit(const Ticket& ticket, const QByteArray& bytes, const Rules& rules);
    // Settles a reserved place without writing, for bytes the file's reader would not read back
    // whole: the file keeps what it held and `reason` is a warning on `rules.log`.
    static Result refuse(const Ticket& ticket, const QString& reason, const Rules& rules);
    static Result write(const QString& path, const QByteArray& bytes, const Rules& rules)
    {
        return commit(reserve(path), bytes, rules);
    }
    // Waits until every place reserved for the file so far has been written or dropped, so a read
    // sees what was saved before it even when the write runs on another thread. False when
    // `timeoutMs` passed first.
    static bool waitForReserved(const QString& path, int timeoutMs);
    // The same for every file of the process: every place reserved is written or dropped when it
    // returns true, those reserved while it waits included; false when `timeoutMs` passed first.
    // For both, a negative `timeoutMs` waits however long the writes take.
    static bool waitForAllReserved(int timeoutMs);

    // Reads a stored file whole, at most `maxBytes`. The file is opened without waiting (a pipe
    // with no writer would hold the read for ever) and its type looked at on the opened file, so
    // a link into a device or a pipe is never read; such a path is reported once per process.
    [[nodiscard]] static Contents read(const QString& path, qint64 maxBytes);

    // Keeps a file that could not be read: renames it to NAME.damaged, first moving earlier
    // copies one number up (NAME.damaged to NAME.damaged.1, NAME.damaged.1 to NAME.damaged.2, ...),
    // so no copy is ever written over or removed. False when the file stays.
    static bool moveAside(const QString& path);
};

} // namespace kit
