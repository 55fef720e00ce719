/*
 * Binds the translator conversation to the fixed name "language". Its reads take no stop flag, so
 * they cannot be abandoned part way.
 */
#include "model/QVSaveReadLanguageTool.h"

#include "model/QVChatArchive.h"
#include "model/QVChatStore.h"

namespace {
// The path is rebuilt on each call from the documents directory.
QString languagePath() { return QVChatArchive::pathForName(QStringLiteral("language")); }
} // namespace

std::optional<QVChatModels> QVSaveReadLanguageTool::storedModels() { return QVChatStore::models(languagePath()); }

void QVSaveReadLanguageTool::store(const QVChatModels& models, std::function<void()> saved)
{
    QVChatStore::save(models, languagePath(), std::move(saved));
}

std::optional<QVChatModels> QVSaveReadLanguageTool::readModels() { return QVChatArchive::readModels(languagePath()); }

void QVSaveReadLanguageTool::saveModels(const QVChatModels& models) { QVChatStore::saveNow(models, languagePath()); }
