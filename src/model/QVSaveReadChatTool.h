#pragma once
#include "model/QVChatModel.h"

#include <atomic>
#include <functional>
#include <optional>

// The AI chat's single conversation, kept in "chat.plist".
class QVSaveReadChatTool final {
public:
    // See QVChatArchive::readModels.
    [[nodiscard]] static std::optional<QVChatModels> readModels(const std::atomic<bool>* stop = nullptr);
    static void saveModels(const QVChatModels& models);
    // Copies the records now; run the step on the save queue. See QVChatArchive::saveModelsTask.
    [[nodiscard]] static std::function<void()> saveModelsTask(const QVChatModels& models);
};
