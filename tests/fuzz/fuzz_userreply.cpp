// The user-record service's replies: any body gives an identifier or a phone text, or none.
#include "services/QVUserReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)QVUserReply::registeredIdentifier(body, true);
    (void)QVUserReply::originalPhone(body, true);
    return 0;
}
