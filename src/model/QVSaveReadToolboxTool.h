#pragma once
#include "model/QVChatModel.h"

#include <QString>
#include <functional>
#include <optional>

// One conversation per toolbox entry key, kept in "<plistName>.plist"; entries sharing a key
// share the file. The key goes into the file name unchanged.
class QVSaveReadToolboxTool final {
public:
    [[nodiscard]] static std::optional<QVChatModels> readModels(const QString& plistName);
    static void saveModels(const QVChatModels& models, const QString& plistName);
    // Copies the records now; run the step on the save queue. See QVChatArchive::saveModelsTask.
    [[nodiscard]] static std::function<void()> saveModelsTask(const QVChatModels& models, const QString& plistName);
};
