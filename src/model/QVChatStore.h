#pragma once
#include "model/QVChatModel.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// The one owner in memory of every conversation file of the process (the AI chat's, the
// translator's, each role's and each writing tool's history), for the life of the process. A file
// is read once, the first time it is asked for; from then on, and from its first save on, its
// records are the ones kept here, so no screen reads back a file this process is saving, nothing is
// added to a stale read, and a read never waits for a save. Each save is written whole, in order,
// on the save queue (kit::StoredFile: a failed write stays unsaved and is written again). The
// records handed out are copies: a screen changes its own, and saves them.
class QVChatStore final {
public:
    // The records as this process last saved them, else as the file holds them, read now (on the
    // calling thread: a screen asks off the main thread where it can). None when the file is missing,
    // damaged (moved aside, NAME.damaged) or not a regular file. A read given up through `stop`
    // reads again the next time.
    [[nodiscard]] static std::optional<QVChatModels> models(const QString& path, const std::atomic<bool>* stop = nullptr);
    // Makes copies of the records the file's state now and writes them on the save queue; `saved`,
    // if any, runs on the save queue once they (or a newer state) are on the disk or their write failed.
    static void save(const QVChatModels& models, const QString& path, std::function<void()> saved = {});
    // The same, waiting for the disk (tests and tools, never the main thread): false when the
    // records are not on it.
    static bool saveNow(const QVChatModels& models, const QString& path);
};
