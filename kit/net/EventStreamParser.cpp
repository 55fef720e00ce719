/*
 * Splits the bytes of each parse() call into lines, holding an unfinished line in pendingLine
 * across calls, and reads every whole line as a comment, a field or a blank line that dispatches
 * the event gathered so far. parse() drops a leading mark once, remembers a CR that ends one chunk
 * so that an LF opening the next is not a second line end, and checks the line bound before
 * keeping anything. parseLine() fills dataBuffer, eventType and lastEventId, and dispatch() hands
 * them on. Once overflow() sets overBound, every later parse() returns false at once.
 */
#include "kit/net/EventStreamParser.h"

#include <cstring>

namespace kit {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qsizetype kByteOrderMarkLength = 3;

const char* findLineEnd(const char* from, const char* end)
{
    for (; from < end; ++from) {
        if (*from == '\n' || *from == '\r')
            return from;
    }
    return nullptr;
}

bool fieldIs(const char* field, qsizetype length, const char* name)
{
    return qsizetype(std::strlen(name)) == length && std::memcmp(field, name, size_t(length)) == 0;
}

} // namespace

EventStreamParser::EventStreamParser(EventBlock onEvent, CommentBlock onComment)
    : EventStreamParser(std::move(onEvent), std::move(onComment), Limits{})
{
}

EventStreamParser::EventStreamParser(EventBlock onEvent, CommentBlock onComment, Limits limits)
    : onEvent(std::move(onEvent))
    , onComment(std::move(onComment))
    , limits(limits)
{
}

bool EventStreamParser::parse(QByteArrayView bytes)
{
    if (overBound)
        return false;
    QByteArray head;
    if (atStreamStart) {
        // One leading byte-order mark is dropped, even when it arrives in pieces.
        head = pendingLine + bytes.toByteArray();
        // Only the bytes that have arrived are compared: a first chunk of two matching bytes is
        // held in pendingLine with true returned, and the next call compares again over the joined
        // bytes; an empty chunk is held the same way.
        const qsizetype known = std::min(head.size(), kByteOrderMarkLength);
        if (std::memcmp(head.constData(), kByteOrderMark, size_t(known)) == 0) {
            if (head.size() < kByteOrderMarkLength) {
                pendingLine = head;
                return true;
            }
            head.remove(0, kByteOrderMarkLength);
        }
        atStreamStart = false;
        pendingLine.clear();
        // The view points into head, which lives until parse() returns.
        bytes = head;
    }

    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // A CR ended the previous chunk, so an LF opening this one belongs to it.
    if (skipLineFeed && p < end) {
        if (*p == '\n')
            ++p;
        skipLineFeed = false;
    }
    while (p < end) {
        const char* lineEnd = findLineEnd(p, end);
        // Checked before anything is kept: a line without end never grows past the bound.
        if (pendingLine.size() + ((lineEnd ? lineEnd : end) - p) > limits.maxLineBytes) {
            overflow();
            return false;
        }
        if (!lineEnd) {
            pendingLine.append(p, end - p);
            return true;
        }
        // A line inside one chunk is parsed in place, with no copy.
        if (pendingLine.isEmpty()) {
            parseLine(p, lineEnd - p);
        } else {
            pendingLine.append(p, lineEnd - p);
            const QByteArray line = std::exchange(pendingLine, {});
            parseLine(line.constData(), line.size());
        }
        // A data line can break the data bound inside parseLine().
        if (overBound)
            return false;
        p = lineEnd + 1;
        // A CRLF ends one line, not two; a CR at the chunk's end leaves its possible LF to the
        // next call.
        if (*lineEnd == '\r') {
            if (p < end) {
                if (*p == '\n')
                    ++p;
            } else {
                skipLineFeed = true;
            }
        }
    }
    return true;
}

void EventStreamParser::parseLine(const char* line, qsizetype length)
{
    if (length == 0) {
        dispatch();
        return;
    }
    // The comment keeps its leading space; only field values lose one.
    if (line[0] == ':') {
        if (onComment)
            onComment(QString::fromUtf8(line + 1, length - 1));
        return;
    }
    // "data: x" gives field "data" and value "x"; "data" alone gives an empty value; a second
    // colon stays in the value.
    const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(length)));
    const qsizetype fieldLength = colon ? colon - line : length;
    const char* value = colon ? colon + 1 : line + length;
    qsizetype valueLength = line + length - value;
    if (valueLength > 0 && *value == ' ') {
        ++value;
        --valueLength;
    }
    if (fieldIs(line, fieldLength, "data")) {
        // The buffer holds a line feed after each earlier line; the last one is dropped at dispatch.
        if (dataBuffer.size() + valueLength > limits.maxDataBytes) {
            overflow();
            return;
        }
        dataBuffer.append(value, valueLength);
        dataBuffer.append('\n');
    } else if (fieldIs(line, fieldLength, "event")) {
        eventType = QByteArray(value, valueLength);
    } else if (fieldIs(line, fieldLength, "id")) {
        // An id holding a NUL byte is ignored and the earlier id kept; lastEventId is never
        // cleared, so later events carry it too.
        if (!std::memchr(value, '\0', size_t(valueLength)))
            lastEventId = QString::fromUtf8(value, valueLength);
    }
    // "retry" sets the reconnection delay; this client never reconnects. Other fields are ignored.
}

void EventStreamParser::overflow()
{
    // lastEventId is the only state left, and it is never read again.
    overBound = true;
    pendingLine = QByteArray();
    dataBuffer = QByteArray();
    eventType = QByteArray();
}

void EventStreamParser::dispatch()
{
    // An event without data lines is dropped, and its type with it.
    if (dataBuffer.isEmpty()) {
        eventType.clear();
        return;
    }
    dataBuffer.chop(1);
    const QString type = eventType.isEmpty() ? QStringLiteral("message") : QString::fromUtf8(eventType);
    const MessageEvent event{QString::fromUtf8(dataBuffer), lastEventId};
    dataBuffer.clear();
    eventType.clear();
    if (onEvent)
        onEvent(type, event);
}

} // namespace kit
