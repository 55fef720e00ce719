// Conversation files: any bytes read as records or as nothing; records read back exactly as
// they are written; a read never builds more than its bound allows.
#include "FuzzCheck.h"
#include "model/QVChatArchive.h"

#include <QByteArray>

namespace {
// Limits small enough for inputs of a few kilobytes to reach.
constexpr kit::ReadBudget::Limits kSmall{64, qint64(64) << 10};

// Whatever a bounded read gives stays within the bound: no more records, no more text.
void checkBound(const QByteArray& bytes)
{
    const auto objects = kit::KeyedArchive::decodeRootArray(bytes, nullptr, kSmall);
    if (!objects)
        return;
    FUZZ_CHECK(qint64(objects->size()) <= kSmall.objects);
    qint64 text = 0;
    for (const kit::ArchivedObject& object : *objects)
        for (const auto& [key, value] : object.values)
            if (const auto* string = std::get_if<QString>(&value))
                text += kit::ReadBudget::textBytes(*string);
    FUZZ_CHECK(text <= kSmall.bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkBound(bytes);
    const auto models = QVChatArchive::decodeModels(bytes);
    if (!models)
        return 0;
    std::vector<kit::ArchivedObject> objects;
    for (const auto& model : *models)
        objects.push_back(model->encode());
    const auto again = QVChatArchive::decodeModels(kit::KeyedArchive::encodeRootArray(objects));
    FUZZ_CHECK(again && again->size() == models->size());
    for (size_t i = 0; i < models->size(); ++i)
        FUZZ_CHECK(*(*again)[i] == *(*models)[i]);
    return 0;
}
