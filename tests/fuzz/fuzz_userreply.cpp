// The user-record service's replies: any body gives an identifier, a phone text or a filing number
// of a length a screen can show, or none.
#include "FuzzCheck.h"
#include "services/QVUserReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)QVUserReply::registeredIdentifier(body, true);
    (void)QVUserReply::originalPhone(body, true);
    const QVUserReply::Parsed reply = QVUserReply::read(body, true);
    if (reply.kind == QVUserReply::Kind::Object) {
        const std::optional<QString> filing = QVUserReply::filingNumber(reply.object);
        FUZZ_CHECK(!filing || filing->size() <= QVUserReply::kLongestShown);
    }
    return 0;
}
