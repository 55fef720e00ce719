#pragma once
#include "kit/core/KeyedArchive.h"

#include <QString>
#include <memory>
#include <vector>

// One message or result: a question, an answer, the waiting row, a writing tool's request with
// its text, a translator row or a language-picker row. Shared between a screen's arrays and its
// row layouts, so always held by std::shared_ptr.
class QVChatModel final {
public:
    // The class name archives record.
    static constexpr const char* kClassName = "QVChatModel";

    qint64 type = 0;            // 0 question, 1 answer, 2 waiting row
    QString content;
    QString title;
    bool stop = false;
    QString languageApple;
    QString language;
    bool isLanguage = false;

    // Every property under its own name.
    [[nodiscard]] kit::ArchivedObject encode() const;
    // Defaults first, then each property stored under its name with the right kind; nullptr
    // when the object is of another class.
    [[nodiscard]] static std::shared_ptr<QVChatModel> decode(const kit::ArchivedObject& object);

    bool operator==(const QVChatModel&) const = default;
};

using QVChatModels = std::vector<std::shared_ptr<QVChatModel>>;
