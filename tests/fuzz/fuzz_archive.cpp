// Conversation files: any bytes read as records or as nothing; records read back exactly as
// they are written.
#include "FuzzCheck.h"
#include "model/QVChatArchive.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto models = QVChatArchive::decodeModels(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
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
