/*
 * Converts a model to and from an archived object whose values are keyed by property name.
 * Decoding rejects another class name, starts from the field defaults and overwrites only the keys
 * it recognises.
 */
#include "model/QVChatModel.h"

namespace {
// Copies the value only when the variant holds exactly `T`; otherwise the field keeps its current
// value, so a "stop" stored as text leaves it false.
template <typename T>
void assignIf(T& field, const kit::ArchiveValue& value)
{
    if (const T* stored = std::get_if<T>(&value))
        field = *stored;
}
} // namespace

kit::ArchivedObject QVChatModel::encode() const
{
    return {QLatin1String(kClassName),
            {{QStringLiteral("type"), type},
             {QStringLiteral("content"), content},
             {QStringLiteral("title"), title},
             {QStringLiteral("stop"), stop},
             {QStringLiteral("languageApple"), languageApple},
             {QStringLiteral("language"), language},
             {QStringLiteral("isLanguage"), isLanguage}}};
}

std::shared_ptr<QVChatModel> QVChatModel::decode(const kit::ArchivedObject& object)
{
    if (object.className != QLatin1String(kClassName))
        return nullptr;
    auto model = std::make_shared<QVChatModel>();
    // Unknown keys are skipped; if a key appears twice, the later value wins.
    for (const auto& [key, value] : object.values) {
        if (key == QLatin1String("type"))
            assignIf(model->type, value);
        else if (key == QLatin1String("content"))
            assignIf(model->content, value);
        else if (key == QLatin1String("title"))
            assignIf(model->title, value);
        else if (key == QLatin1String("stop"))
            assignIf(model->stop, value);
        else if (key == QLatin1String("languageApple"))
            assignIf(model->languageApple, value);
        else if (key == QLatin1String("language"))
            assignIf(model->language, value);
        else if (key == QLatin1String("isLanguage"))
            assignIf(model->isLanguage, value);
    }
    return model;
}
