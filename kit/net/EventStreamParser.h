#pragma once
#include "kit/net/MessageEvent.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kit {

// The server-sent-events stream format (WHATWG HTML, "event stream interpretation"). Bytes are
// kept until a whole line has arrived and decoded as UTF-8 only then, so a character split
// across reads survives. Lines end with CR, LF or CRLF; a blank line dispatches the event.
// What it keeps is bounded: a line longer than maxLineBytes, or an event whose data would grow
// beyond maxDataBytes, ends the stream, however the bytes were cut.
class EventStreamParser final {
public:
    using EventBlock = std::function<void(const QString& eventType, const MessageEvent& event)>;
    using CommentBlock = std::function<void(const QString& comment)>;

    // Far beyond any real event, and small enough that a stream without end cannot exhaust memory.
    static constexpr qsizetype kMaxLineBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxDataBytes = 4 * 1024 * 1024;

    struct Limits final {
        qsizetype maxLineBytes = kMaxLineBytes; // one line, without its line end
        qsizetype maxDataBytes = kMaxDataBytes; // one event's data as it would be dispatched
    };

    EventStreamParser(EventBlock onEvent, CommentBlock onComment);
    EventStreamParser(EventBlock onEvent, CommentBlock onComment, Limits limits);

    // False once the stream has broken a bound (now or before); from then on nothing is parsed
    // or reported and nothing more is kept.
    [[nodiscard]] bool parse(QByteArrayView bytes);

private:
    void parseLine(const char* line, qsizetype length);
    void dispatch();
    void overflow();

    EventBlock onEvent;
    CommentBlock onComment;
    const Limits limits;
    QByteArray pendingLine;
    QByteArray dataBuffer;
    QByteArray eventType;
    QString lastEventId;
    bool skipLineFeed = false;
    bool atStreamStart = true;
    bool overBound = false;
};

} // namespace kit
