// String tables: any bytes give a table (possibly empty), never a fault.
#include "kit/core/StringsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto table = kit::StringsFile::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        (void)it.value().size();
    return 0;
}
