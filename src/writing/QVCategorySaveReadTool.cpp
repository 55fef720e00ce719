/*
 * Maps each history key to its archive path with QVChatArchive::pathForName. It then hands the
 * read or write to QVChatStore, or for readModels to QVChatArchive directly.
 */
#include "writing/QVCategorySaveReadTool.h"

#include "model/QVChatArchive.h"
#include "model/QVChatStore.h"

std::optional<QVChatModels> QVCategorySaveReadTool::storedModels(const QString& key)
{
    return QVChatStore::models(QVChatArchive::pathForName(key));
}

void QVCategorySaveReadTool::store(const QVChatModels& models, const QString& key)
{
    QVChatStore::save(models, QVChatArchive::pathForName(key));
}

std::optional<QVChatModels> QVCategorySaveReadTool::readModels(const QString& key)
{
    return QVChatArchive::readModels(QVChatArchive::pathForName(key));
}

void QVCategorySaveReadTool::saveModels(const QVChatModels& models, const QString& key)
{
    QVChatStore::saveNow(models, QVChatArchive::pathForName(key));
}
