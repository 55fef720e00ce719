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
    // A screen saves on a worker as it is left; opened again at once, it reads what it saved.
    if (!kit::AtomicFile::waitForReserved(path, kSaveWaitMs))
        qCWarning(lcArchive) << "a save of" << QFileInfo(path).fileName() << "is still pending; reading the file as it is";
    const kit::AtomicFile::Contents file = kit::AtomicFile::read(path, kit::BinaryPlistReader::kMaxBytes);
    using Status = kit::AtomicFile::Contents::Status;
    // Something that is no file stays where it is: the screens start afresh beside it.
    if (file.status == Status::Missing || file.status == Status::NotRegular)
        return std::nullopt;
    auto models = file.status == Status::Read ? decodeModels(file.bytes, stop) : std::nullopt;
    // The screens write a fresh conversation next: keep the one that could not be read. A read
    // that was stopped says nothing about the file.
    if (!models && !(stop && stop->load()))
        kit::AtomicFile::moveAside(path);
    return models;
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
        constexpr kit::AtomicFile::Rules rules{.maxBytes = kit::BinaryPlistReader::kMaxBytes, .log = lcArchive};
        if (kit::KeyedArchive::withinLimits(*snapshot))
            kit::AtomicFile::commit(ticket, kit::KeyedArchive::encodeRootArray(*snapshot), rules);
        else
            kit::AtomicFile::refuse(ticket, QStringLiteral("more records or text than a read of it may build"), rules);
    };
}
