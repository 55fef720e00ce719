#include "model/QVChatArchive.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/BinaryPlistReader.h"
#include "kit/core/Paths.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcArchive, "talqo.archive")
// A save is a few milliseconds of work; one not done by then is stuck behind a busy machine.
constexpr int kSaveWaitMs = 2000;
} // namespace

QString QVChatArchive::pathForName(const QString& name)
{
    return kit::Paths::searchDocumentsDirectory().constFirst() + QLatin1Char('/') + name + QStringLiteral(".plist");
}

std::optional<QVChatModels> QVChatArchive::readModels(const QString& path, const std::atomic<bool>* stop)
{
    // Saved on a worker and read back at once, it reads what was saved.
    if (!kit::AtomicFile::waitForReserved(path, kSaveWaitMs))
        qCWarning(lcArchive) << "a save of" << QFileInfo(path).fileName() << "is still pending; reading the file as it is";
    Read read = readFile(path, stop);
    // The screens write a fresh conversation next: keep the one that could not be read.
    if (read.damaged)
        kit::AtomicFile::moveAside(path);
    return std::move(read.models);
}

QVChatArchive::Read QVChatArchive::readFile(const QString& path, const std::atomic<bool>* stop)
{
    const kit::AtomicFile::Contents file = kit::AtomicFile::read(path, kit::BinaryPlistReader::kMaxBytes);
    using Status = kit::AtomicFile::Contents::Status;
    // Something that is no file stays where it is: the screens start afresh beside it.
    if (file.status == Status::Missing || file.status == Status::NotRegular)
        return {};
    auto models = file.status == Status::Read ? decodeModels(file.bytes, stop) : std::nullopt;
    // A read that was stopped says nothing about the file.
    const bool damaged = !models && !(stop && stop->load());
    return {std::move(models), damaged};
}

std::optional<QVChatModels> QVChatArchive::decodeModels(const QByteArray& bytes, const std::atomic<bool>* stop)
{
    const auto objects = kit::KeyedArchive::decodeRootArray(bytes, stop);
    if (!objects)
        return std::nullopt;
    QVChatModels models;
    models.reserve(objects->size());
    for (const kit::ArchivedObject& object : *objects) {
        auto model = QVChatModel::decode(object);
        if (!model)
            return std::nullopt;
        models.push_back(std::move(model));
    }
    return models;
}

void QVChatArchive::saveModels(const QVChatModels& models, const QString& path) { saveModelsTask(models, path)(); }

const kit::AtomicFile::Rules& QVChatArchive::rules()
{
    static constexpr kit::AtomicFile::Rules kRules{.maxBytes = kit::BinaryPlistReader::kMaxBytes, .log = lcArchive};
    return kRules;
}

kit::StoredFile::Encoded QVChatArchive::encode(const std::vector<kit::ArchivedObject>& records)
{
    if (!kit::KeyedArchive::withinLimits(records))
        return {{}, QStringLiteral("more records or text than a read of it may build")};
    return {kit::KeyedArchive::encodeRootArray(records), {}};
}

std::function<void()> QVChatArchive::saveModelsTask(const QVChatModels& models, const QString& path)
{
    auto snapshot = std::make_shared<std::vector<kit::ArchivedObject>>();
    snapshot->reserve(models.size());
    for (const auto& model : models) {
        if (model)
            snapshot->push_back(model->encode());
    }
    const kit::AtomicFile::Ticket ticket = kit::AtomicFile::reserve(path);
    return [snapshot, ticket] {
        const kit::StoredFile::Encoded encoded = encode(*snapshot);
        if (encoded.refusal.isEmpty())
            kit::AtomicFile::commit(ticket, encoded.bytes, rules());
        else
            kit::AtomicFile::refuse(ticket, encoded.refusal, rules());
    };
}
