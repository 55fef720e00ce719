// The event-stream parser: a stream cut into chunks anywhere gives the same events and
// comments as the whole stream. The first bytes choose the cuts.
#include "FuzzCheck.h"
#include "kit/net/EventStreamParser.h"

#include <QStringList>

namespace {
QStringList parsed(QByteArrayView stream, const std::vector<size_t>& cuts)
{
    QStringList seen;
    kit::EventStreamParser parser(
        [&](const QString& type, const kit::MessageEvent& event) {
            seen << QStringLiteral("event") << type << event.data << event.lastEventId;
        },
        [&](const QString& comment) { seen << QStringLiteral("comment") << comment; });
    size_t from = 0;
    for (size_t cut : cuts) {
        parser.parse(stream.sliced(qsizetype(from), qsizetype(cut - from)));
        from = cut;
    }
    parser.parse(stream.sliced(qsizetype(from)));
    return seen;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t seed = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));
    std::vector<size_t> cuts;
    for (size_t at = 0; at < size_t(stream.size());) {
        seed = seed * 1103515245u + 12345u;
        at += (seed >> 16) % 8;  // chunks of 0 to 7 bytes
        if (at <= size_t(stream.size()))
            cuts.push_back(at);
    }
    FUZZ_CHECK(parsed(stream, {}) == parsed(stream, cuts));
    return 0;
}
