#pragma once
#include "model/QVChatModel.h"

#include <QString>
#include <functional>
#include <optional>

// The writing tools' histories: one conversation archive per history key, "<key>.plist" in the
// documents folder, written and read whole.
class QVCategorySaveReadTool final {
public:
    // Replaces the file atomically; a failed write is not reported.
    static void saveModels(const QVChatModels& models, const QString& key);
    // Copies the records now; run the step on the save queue. See QVChatArchive::saveModelsTask.
    [[nodiscard]] static std::function<void()> saveModelsTask(const QVChatModels& models, const QString& key);
    // None when there is no file, or it is damaged or foreign (that file is then moved aside, so
    // the next save does not write over it).
    [[nodiscard]] static std::optional<QVChatModels> readModels(const QString& key);
};
