#include "model/QVSaveReadChatTool.h"

#include "model/QVChatArchive.h"

namespace {
QString chatPath() { return QVChatArchive::pathForName(QStringLiteral("chat")); }
} // namespace

std::optional<QVChatModels> QVSaveReadChatTool::readModels(const std::atomic<bool>* stop)
{
    return QVChatArchive::readModels(chatPath(), stop);
}

void QVSaveReadChatTool::saveModels(const QVChatModels& models) { QVChatArchive::saveModels(models, chatPath()); }

std::function<void()> QVSaveReadChatTool::saveModelsTask(const QVChatModels& models)
{
    return QVChatArchive::saveModelsTask(models, chatPath());
}
