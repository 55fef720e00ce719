/*
 * Binds the chat conversation to the fixed name "chat". The stored/store pair goes through
 * QVChatStore's process-wide copy. The read/save pair reads the disk directly, or blocks until the
 * write is done.
 */
#include "model/QVSaveReadChatTool.h"

#include "model/QVChatArchive.h"
#include "model/QVChatStore.h"

namespace {
// The path is rebuilt on each call from the documents directory.
QString chatPath() { return QVChatArchive::pathForName(QStringLiteral("chat")); }
} // namespace

std::optional<QVChatModels> QVSaveReadChatTool::storedModels(const std::atomic<bool>* stop)
{
    return QVChatStore::models(chatPath(), stop);
}

void QVSaveReadChatTool::store(const QVChatModels& models, std::function<void()> saved)
{
    QVChatStore::save(models, chatPath(), std::move(saved));
}

std::optional<QVChatModels> QVSaveReadChatTool::readModels(const std::atomic<bool>* stop)
{
    return QVChatArchive::readModels(chatPath(), stop);
}

void QVSaveReadChatTool::saveModels(const QVChatModels& models) { QVChatStore::saveNow(models, chatPath()); }
