#pragma once
#include "model/QVChatModel.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/StoredFile.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

// The conversation archive files: a keyed archive of an array of QVChatModel in the documents
// directory, written and read whole.
class QVChatArchive final {
public:
    // <first documents directory>/<name>.plist
    [[nodiscard]] static QString pathForName(const QString& name);

    // No array when the file is missing, damaged, foreign, too large once read, or holds an
    // object of another class. A file that is there but cannot be read is moved aside
    // (NAME.damaged), so the next save does not write over it; a device or pipe at the path is
    // left where it is, unread. Reading never creates a file. Once `stop` is set the read gives up
    // early with no array and leaves the file where it is.
    [[nodiscard]] static std::optional<QVChatModels> readModels(const QString& path,
                                                                const std::atomic<bool>* stop = nullptr);
    // What readModels finds, without waiting for saves and without moving anything aside:
    // `damaged` says the file is there and cannot be read (and the read was not stopped).
    struct Read {
        std::optional<QVChatModels> models;
        bool damaged = false;
    };
    [[nodiscard]] static Read readFile(const QString& path, const std::atomic<bool>* stop = nullptr);
    // The records an archive's bytes hold; no array when they cannot be read or `stop` is set.
    [[nodiscard]] static std::optional<QVChatModels> decodeModels(const QByteArray& bytes,
                                                                  const std::atomic<bool>* stop = nullptr);

    // Replaces the file's content atomically, waiting for the disk: for the save queue and tests,
    // never the main thread. The records' values are copied before this returns.
    static void saveModels(const QVChatModels& models, const QString& path);

    // For a write on the save queue: copies the records' values and takes the write's place in
    // line now, on the calling thread; the returned step writes them wherever it runs. A step
    // that runs after one prepared later has been written does nothing; one dropped without
    // running gives its place up, so nothing waits for it.
    [[nodiscard]] static std::function<void()> saveModelsTask(const QVChatModels& models, const QString& path);

    // How a conversation file is written: its reader's bounds, warnings on talqo.archive.
    [[nodiscard]] static const kit::AtomicFile::Rules& rules();
    // The bytes of a file holding these records, or why its reader would refuse them.
    [[nodiscard]] static kit::StoredFile::Encoded encode(const std::vector<kit::ArchivedObject>& records);
};
