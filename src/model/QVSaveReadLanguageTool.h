#pragma once
#include "model/QVChatModel.h"

#include <functional>
#include <optional>

// The translator's single conversation, kept in "language.plist".
class QVSaveReadLanguageTool final {
public:
    // The conversation as the process holds it (QVChatStore::models): what the screen shows.
    [[nodiscard]] static std::optional<QVChatModels> storedModels();
    // Makes the records the conversation now and writes them on the save queue (QVChatStore::save).
    static void store(const QVChatModels& models, std::function<void()> saved = {});

    // The file as it is on the disk (QVChatArchive::readModels): for tests and tools.
    [[nodiscard]] static std::optional<QVChatModels> readModels();
    // Stores the records, waiting for the disk (QVChatStore::saveNow): never the main thread.
    static void saveModels(const QVChatModels& models);
};
