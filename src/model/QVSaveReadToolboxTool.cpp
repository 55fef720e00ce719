/*
 * Maps each toolbox key to "<key>.plist" through pathForName. Equal keys reach one file, and so
 * one QVChatStore entry, which is keyed by the cleaned absolute path.
 */
#include "model/QVSaveReadToolboxTool.h"

#include "model/QVChatArchive.h"
#include "model/QVChatStore.h"

// The read cannot be stopped part way, since no stop flag is passed.
std::optional<QVChatModels> QVSaveReadToolboxTool::storedModels(const QString& plistName)
{
    return QVChatStore::models(QVChatArchive::pathForName(plistName));
}

void QVSaveReadToolboxTool::store(const QVChatModels& models, const QString& plistName, std::function<void()> saved)
{
    QVChatStore::save(models, QVChatArchive::pathForName(plistName), std::move(saved));
}

std::optional<QVChatModels> QVSaveReadToolboxTool::readModels(const QString& plistName)
{
    return QVChatArchive::readModels(QVChatArchive::pathForName(plistName));
}

void QVSaveReadToolboxTool::saveModels(const QVChatModels& models, const QString& plistName)
{
    QVChatStore::saveNow(models, QVChatArchive::pathForName(plistName));
}
