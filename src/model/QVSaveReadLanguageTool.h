#pragma once
#include "model/QVChatModel.h"

#include <functional>
#include <optional>

// The translator's single conversation, kept in "language.plist".
class QVSaveReadLanguageTool final {
public:
    [[nodiscard]] static std::optional<QVChatModels> readModels();
    static void saveModels(const QVChatModels& models);
    // Copies the records now; run the step on the save queue. See QVChatArchive::saveModelsTask.
    [[nodiscard]] static std::function<void()> saveModelsTask(const QVChatModels& models);
};
