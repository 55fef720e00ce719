#pragma once
#include "model/QVChatModel.h"

#include <QString>
#include <functional>
#include <optional>

// One conversation per toolbox entry key, kept in "<plistName>.plist"; entries sharing a key
// share the file. The key goes into the file name unchanged.
class QVSaveReadToolboxTool final {
public:
    // The conversation as the process holds it (QVChatStore::models): what the screen shows.
    [[nodiscard]] static std::optional<QVChatModels> storedModels(const QString& plistName);
    // Makes the records the conversation now and writes them on the save queue (QVChatStore::save).
    static void store(const QVChatModels& models, const QString& plistName, std::function<void()> saved = {});

    // The file as it is on the disk (QVChatArchive::readModels): for tests and tools.
    [[nodiscard]] static std::optional<QVChatModels> readModels(const QString& plistName);
    // Stores the records, waiting for the disk (QVChatStore::saveNow): never the main thread.
    static void saveModels(const QVChatModels& models, const QString& plistName);
};
