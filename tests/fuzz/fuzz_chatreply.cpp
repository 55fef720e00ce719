// The chat service's token and chat replies: any body gives a token or answer, or none; an
// answer splits into characters that join back to it.
#include "FuzzCheck.h"
#include "chat/QVChatRoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)QVChatRoad::accessToken(body, true);
    if (const auto answer = QVChatRoad::chatResult(body, true))
        FUZZ_CHECK(QVChatRoad::splitCharacters(*answer).join(QString()) == *answer);
    return 0;
}
