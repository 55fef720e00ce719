#include "kit/core/StoredFile.h"

#include "kit/core/Dispatch.h"
#include "kit/core/Termination.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kit {

struct StoredFile::Core : std::enable_shared_from_this<Core> {
    Core(const QString& path, const AtomicFile::Rules& rules) : path(path), rules(rules) {}

    const QString path;
    const AtomicFile::Rules rules;
    std::mutex writing; // one write of the file at a time, so the newest state is written last

    // The rest is guarded by `lock`.
    std::mutex lock;
    Snapshot pending; // the newest state not on the disk yet, kept after a failed write
    quint64 changed = 0; // number of the newest state
    quint64 written = 0; // number of the newest state on the disk
    AtomicFile::Ticket ticket; // the newest state's place in line, once reserved
    bool ticketFresh = false;
    bool queued = false; // a write is on the save queue
    bool waitingRetry = false; // the last write failed; the back-off runs
    bool abandoned = false; // its owner went: writes asked for still run, no retry
    int failures = 0; // failed writes in a row
    int quitFailures = 0; // of them, since the quit began
    std::vector<std::pair<quint64, Settled>> waiters;

    struct Attempt {
        Snapshot snapshot;
        AtomicFile::Ticket ticket;
        quint64 number = 0;
    };

    void record(Snapshot snapshot, Settled settled, bool queued = true)
    {
        ++changed;
        pending = std::move(snapshot);
        waitingRetry = false;
        // Taken now, so a read that waits for this file's saves waits for this one too; a state
        // kept for later takes its place when it is written.
        ticketFresh = queued;
        if (queued)
            ticket = AtomicFile::reserve(path);
        if (settled)
            waiters.emplace_back(changed, std::move(settled));
    }

    void queueWrite()
    {
        if (std::exchange(queued, true))
            return;
        Dispatch::saveAsync([self = shared_from_this()] { self->run(); });
    }

    Attempt take()
    {
        if (!ticketFresh)
            ticket = AtomicFile::reserve(path);
        ticketFresh = false;
        return {pending, ticket, changed};
    }

    // The write queued on the save queue: the newest state, until none is left or it waits for
    // its back-off.
    void run()
    {
        for (;;) {
            std::lock_guard oneWrite(writing);
            Attempt attempt;
            {
                std::lock_guard guard(lock);
                if (!pending || waitingRetry) {
                    queued = false;
                    return;
                }
                attempt = take();
            }
            write(attempt);
        }
    }

    // Writes the attempt's state (with `writing` held) and settles what waited for it. A failure
    // keeps the state for a retry; during the quit it is tried again here a few times, then given up.
    void write(const Attempt& attempt)
    {
        const Encoded encoded = attempt.snapshot();
        const AtomicFile::Result result = encoded.refusal.isEmpty()
                                              ? AtomicFile::commit(attempt.ticket, encoded.bytes, rules)
                                              : AtomicFile::refuse(attempt.ticket, encoded.refusal, rules);
        std::vector<Settled> done;
        bool retry = false;
        {
            std::lock_guard guard(lock);
            const bool newest = changed == attempt.number;
            if (result != AtomicFile::Result::Failed) {
                written = std::max(written, attempt.number);
                failures = 0;
                if (newest)
                    pending = {};
            } else if (!encoded.refusal.isEmpty()) {
                // The same state would be refused again: only a change is worth writing.
                if (newest)
                    pending = {};
            } else if (newest) {
                ++failures;
                retry = true;
            }
            for (auto waiter = waiters.begin(); waiter != waiters.end();) {
                if (waiter->first <= attempt.number) {
                    done.push_back(std::move(waiter->second));
                    waiter = waiters.erase(waiter);
                } else {
                    ++waiter;
                }
            }
            if (retry && Termination::hasBegun()) {
                if (++quitFailures >= kQuitAttempts) {
                    pending = {};
                    retry = false;
                    qCWarning(rules.log).noquote() << "quitting:" << QFileInfo(path).fileName() << "could not be written in"
                                                   << quitFailures << "more tries; what changed in it since its last save is lost";
                }
            } else if (retry) {
                waitingRetry = true;
            }
        }
        for (const Settled& settled : done)
            settled();
        if (!retry)
            return;
        if (Termination::hasBegun()) {
            // The quit waits for this thread of the save queue, never the main thread.
            QThread::msleep(kQuitRetryMs);
            return;
        }
        scheduleRetry();
    }

    void scheduleRetry()
    {
        int delay = kRetryMs;
        {
            std::lock_guard guard(lock);
            for (int n = 1; n < failures && delay < kLongestRetryMs; ++n)
                delay *= 2;
        }
        delay = std::min(delay, kLongestRetryMs);
        // Without an application object only the next change (or saveNow) writes it again.
        if (!QCoreApplication::instance())
            return;
        Dispatch::mainAfter(delay / 1000.0, [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->retry();
        });
    }

    void retry()
    {
        std::lock_guard guard(lock);
        if (!pending || !waitingRetry || abandoned)
            return;
        waitingRetry = false;
        queueWrite();
    }

    bool writeNow()
    {
        std::lock_guard oneWrite(writing);
        for (bool tried = false;; tried = true) {
            Attempt attempt;
            {
                std::lock_guard guard(lock);
                // Once here, a failure waits for its back-off (the quit's retries go on in write()).
                if (!pending || (tried && waitingRetry))
                    return written == changed;
                waitingRetry = false;
                attempt = take();
            }
            write(attempt);
        }
    }
};

namespace {
// Every file's core, for the quit. Never destroyed: saves may run while the process exits.
struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<StoredFile::Core>> cores;

    static Registry& shared()
    {
        static auto* registry = new Registry;
        return *registry;
    }
};
} // namespace

StoredFile::StoredFile(const QString& path, const AtomicFile::Rules& rules) : core(std::make_shared<Core>(path, rules))
{
    Registry& registry = Registry::shared();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.cores, [](const auto& weak) { return weak.expired(); });
    registry.cores.push_back(core);
}

StoredFile::~StoredFile()
{
    std::lock_guard guard(core->lock);
    core->abandoned = true;
}

void StoredFile::save(Snapshot snapshot, Settled settled)
{
    std::lock_guard guard(core->lock);
    core->record(std::move(snapshot), std::move(settled));
    core->queueWrite();
}

void StoredFile::keep(Snapshot snapshot)
{
    std::lock_guard guard(core->lock);
    core->record(std::move(snapshot), {}, false);
}

bool StoredFile::saveNow() { return core->writeNow(); }

bool StoredFile::hasUnsaved() const
{
    std::lock_guard guard(core->lock);
    return core->written != core->changed;
}

void StoredFile::finishAll()
{
    std::vector<std::shared_ptr<Core>> cores;
    {
        Registry& registry = Registry::shared();
        std::lock_guard guard(registry.lock);
        for (const auto& weak : registry.cores)
            if (auto core = weak.lock())
                cores.push_back(std::move(core));
    }
    for (const auto& core : cores)
        core->retry();
}

} // namespace kit
