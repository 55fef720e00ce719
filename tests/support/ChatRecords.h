#pragma once
#include "model/QVChatModel.h"

#include <QJsonArray>
#include <QStringList>

// Conversations written as short texts, one per record: "q:text" a question, "a:text" an answer,
// "a!:text" an answer the user stopped, "w:" a waiting record.
namespace chatrecords {
[[nodiscard]] QVChatModels make(const QStringList& rows);
[[nodiscard]] QStringList describe(const QVChatModels& records);
// Chat-request messages as "u:content" / "a:content".
[[nodiscard]] QStringList describeMessages(const QJsonArray& messages);
} // namespace chatrecords
