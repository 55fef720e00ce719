#pragma once
#include "model/QVChatModel.h"

#include <QString>
#include <functional>
#include <optional>

// The writing tools' histories: one conversation archive per history key, "<key>.plist" in the
// documents folder, held by QVChatStore and written whole.
class QVCategorySaveReadTool final {
public:
    // The history as the process holds it (QVChatStore::models): what the screens show and add to.
    [[nodiscard]] static std::optional<QVChatModels> storedModels(const QString& key);
    // Makes the records the history now and writes them on the save queue (QVChatStore::save).
    static void store(const QVChatModels& models, const QString& key);

    // The file as it is on the disk: none when there is no file, or it is damaged or foreign
    // (that file is then moved aside). For tests and tools.
    [[nodiscard]] static std::optional<QVChatModels> readModels(const QString& key);
    // Stores the records, waiting for the disk (QVChatStore::saveNow): never the main thread.
    static void saveModels(const QVChatModels& models, const QString& key);
};
