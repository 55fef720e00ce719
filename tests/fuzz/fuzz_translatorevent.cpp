// The translator's stream: any bytes, parsed as server-sent events, give each event's piece or
// none; the same bytes as a login reply give an identifier or none.
#include "kit/net/EventStreamParser.h"
#include "translator/QVTranslatorReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    kit::EventStreamParser parser(
        [](const QString&, const kit::MessageEvent& event) { (void)QVTranslatorReply::piece(event.data); },
        [](const QString&) {});
    (void)parser.parse(bytes);
    (void)QVTranslatorReply::loginIdentifier(bytes, true);
    return 0;
}
