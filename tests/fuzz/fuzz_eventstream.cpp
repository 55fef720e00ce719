// The event-stream parser: a stream cut into chunks anywhere gives the same events and
// comments as the whole stream, and is refused at the same point when it breaks a bound; nothing
// reported is ever beyond the bounds. The first bytes choose the cuts and, for half the inputs,
// bounds small enough for the input to reach.
#include "FuzzCheck.h"
#include "kit/net/EventStreamParser.h"

#include <QStringList>

namespace {
QStringList parsed(QByteArrayView stream, const std::vector<size_t>& cuts, kit::EventStreamParser::Limits limits)
{
    QStringList seen;
    kit::EventStreamParser parser(
        [&](const QString& type, const kit::MessageEvent& event) {
            // Every UTF-16 unit of the text comes from at least one byte of the stream.
            FUZZ_CHECK(event.data.size() <= limits.maxDataBytes);
            seen << QStringLiteral("event") << type << event.data << event.lastEventId;
        },
        [&](const QString& comment) {
            FUZZ_CHECK(comment.size() < limits.maxLineBytes);
            seen << QStringLiteral("comment") << comment;
        },
        limits);
    size_t from = 0;
    bool refused = false;
    const auto feed = [&](QByteArrayView bytes) {
        if (!parser.parse(bytes) && !refused) {
            refused = true;
            seen << QStringLiteral("refused");
        }
    };
    for (size_t cut : cuts) {
        feed(stream.sliced(qsizetype(from), qsizetype(cut - from)));
        from = cut;
    }
    feed(stream.sliced(qsizetype(from)));
    return seen;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t seed = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    kit::EventStreamParser::Limits limits;
    if (seed & 0x80000000u) {
        limits.maxLineBytes = qsizetype((seed >> 8) & 0x3F);
        limits.maxDataBytes = qsizetype((seed >> 14) & 0x7F);
    }
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    std::vector<size_t> cuts;
    for (size_t at = 0; at < size_t(stream.size());) {
        seed = seed * 1103515245u + 12345u;
        at += (seed >> 16) % 8;  // chunks of 0 to 7 bytes
        if (at <= size_t(stream.size()))
            cuts.push_back(at);
    }
    FUZZ_CHECK(parsed(stream, {}, limits) == parsed(stream, cuts, limits));
    return 0;
}
