#include "model/QVChatStore.h"

#include "model/QVChatArchive.h"

#include "kit/core/StoredFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <memory>
#include <mutex>

namespace {

using Records = std::vector<kit::ArchivedObject>;

// One conversation file as the process holds it.
struct Entry {
    bool loaded = false; // read once, or saved
    std::shared_ptr<const Records> records; // none: no conversation there
    std::unique_ptr<kit::StoredFile> file;
};

// Never destroyed: a save may still run while the process exits.
struct Entries {
    std::mutex lock;
    QHash<QString, std::shared_ptr<Entry>> byPath;

    static Entries& shared()
    {
        static auto* entries = new Entries;
        return *entries;
    }
    // With `lock` held.
    std::shared_ptr<Entry>& at(const QString& path)
    {
        auto& entry = byPath[QDir::cleanPath(QFileInfo(path).absoluteFilePath())];
        if (!entry)
            entry = std::make_shared<Entry>();
        return entry;
    }
};

std::shared_ptr<const Records> encode(const QVChatModels& models)
{
    auto records = std::make_shared<Records>();
    records->reserve(models.size());
    for (const auto& model : models)
        if (model)
            records->push_back(model->encode());
    return records;
}

std::optional<QVChatModels> decode(const std::shared_ptr<const Records>& records)
{
    if (!records)
        return std::nullopt;
    QVChatModels models;
    models.reserve(records->size());
    for (const kit::ArchivedObject& record : *records)
        if (auto model = QVChatModel::decode(record))
            models.push_back(std::move(model));
    return models;
}

// Takes the records as the file's state and hands them to its writer (with the lock held).
kit::StoredFile& keep(Entry& entry, const QString& path, const QVChatModels& models)
{
    entry.loaded = true;
    entry.records = encode(models);
    if (!entry.file)
        entry.file = std::make_unique<kit::StoredFile>(path, QVChatArchive::rules());
    return *entry.file;
}

} // namespace

std::optional<QVChatModels> QVChatStore::models(const QString& path, const std::atomic<bool>* stop)
{
    Entries& entries = Entries::shared();
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard guard(entries.lock);
        entry = entries.at(path);
        if (entry->loaded)
            return decode(entry->records);
    }
    // Read without the lock: a save of another file never waits for it.
    QVChatArchive::Read read = QVChatArchive::readFile(path, stop);
    std::lock_guard guard(entries.lock);
    if (!entry->loaded) {
        if (!read.models && !read.damaged && stop && stop->load())
            return std::nullopt;
        // Kept aside under the lock: no save of it can have been asked for yet.
        if (read.damaged)
            kit::AtomicFile::moveAside(path);
        entry->loaded = true;
        entry->records = read.models ? encode(*read.models) : nullptr;
        return std::move(read.models);
    }
    return decode(entry->records);
}

void QVChatStore::save(const QVChatModels& models, const QString& path, std::function<void()> saved)
{
    Entries& entries = Entries::shared();
    std::lock_guard guard(entries.lock);
    Entry& entry = *entries.at(path);
    kit::StoredFile& file = keep(entry, path, models);
    file.save([records = entry.records] { return QVChatArchive::encode(*records); }, std::move(saved));
}

bool QVChatStore::saveNow(const QVChatModels& models, const QString& path)
{
    kit::StoredFile* file = nullptr;
    {
        Entries& entries = Entries::shared();
        std::lock_guard guard(entries.lock);
        Entry& entry = *entries.at(path);
        file = &keep(entry, path, models);
        file->save([records = entry.records] { return QVChatArchive::encode(*records); });
    }
    // The entry, and so its writer, lives as long as the process.
    return file->saveNow();
}
