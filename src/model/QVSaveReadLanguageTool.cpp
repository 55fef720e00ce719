#include "model/QVSaveReadLanguageTool.h"

#include "model/QVChatArchive.h"

namespace {
QString languagePath() { return QVChatArchive::pathForName(QStringLiteral("language")); }
} // namespace

std::optional<QVChatModels> QVSaveReadLanguageTool::readModels() { return QVChatArchive::readModels(languagePath()); }

void QVSaveReadLanguageTool::saveModels(const QVChatModels& models) { QVChatArchive::saveModels(models, languagePath()); }

std::function<void()> QVSaveReadLanguageTool::saveModelsTask(const QVChatModels& models)
{
    return QVChatArchive::saveModelsTask(models, languagePath());
}
