#include "writing/QVCategorySaveReadTool.h"

#include "model/QVChatArchive.h"

void QVCategorySaveReadTool::saveModels(const QVChatModels& models, const QString& key)
{
    QVChatArchive::saveModels(models, QVChatArchive::pathForName(key));
}

std::function<void()> QVCategorySaveReadTool::saveModelsTask(const QVChatModels& models, const QString& key)
{
    return QVChatArchive::saveModelsTask(models, QVChatArchive::pathForName(key));
}

std::optional<QVChatModels> QVCategorySaveReadTool::readModels(const QString& key)
{
    return QVChatArchive::readModels(QVChatArchive::pathForName(key));
}
