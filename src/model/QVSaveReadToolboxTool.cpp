#include "model/QVSaveReadToolboxTool.h"

#include "model/QVChatArchive.h"

std::optional<QVChatModels> QVSaveReadToolboxTool::readModels(const QString& plistName)
{
    return QVChatArchive::readModels(QVChatArchive::pathForName(plistName));
}

void QVSaveReadToolboxTool::saveModels(const QVChatModels& models, const QString& plistName)
{
    QVChatArchive::saveModels(models, QVChatArchive::pathForName(plistName));
}

std::function<void()> QVSaveReadToolboxTool::saveModelsTask(const QVChatModels& models, const QString& plistName)
{
    return QVChatArchive::saveModelsTask(models, QVChatArchive::pathForName(plistName));
}
