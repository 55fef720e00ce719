#pragma once
#include "model/QVChatModel.h"

#include <atomic>
#include <functional>
#include <optional>

// The AI chat's single conversation, kept in "chat.plist".
class QVSaveReadChatTool final {
public:
    // The conversation as the process holds it (QVChatStore::models): what the screen shows.
    [[nodiscard]] static std::optional<QVChatModels> storedModels(const std::atomic<bool>* stop = nullptr);
    // Makes the records the conversation now and writes them on the save queue (QVChatStore::save).
    static void store(const QVChatModels& models, std::function<void()> saved = {});

    // The file as it is on the disk (QVChatArchive::readModels): for tests and tools.
    [[nodiscard]] static std::optional<QVChatModels> readModels(const std::atomic<bool>* stop = nullptr);
    // Stores the records, waiting for the disk (QVChatStore::saveNow): never the main thread.
    static void saveModels(const QVChatModels& models);
};
