#pragma once
#include "kit/net/MessageEvent.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kit {

// The server-sent-events stream format (WHATWG HTML, "event stream interpretation"). Bytes are
// kept until a whole line has arrived and decoded as UTF-8 only then, so a character split
// across reads survives. Lines end with CR, LF or CRLF; a blank line dispatches the event.
class EventStreamParser final {
public:
    using EventBlock = std::function<void(const QString& eventType, const MessageEvent& event)>;
    using CommentBlock = std::function<void(const QString& comment)>;

    EventStreamParser(EventBlock onEvent, CommentBlock onComment);

    void parse(QByteArrayView bytes);

private:
    void parseLine(const char* line, qsizetype length);
    void dispatch();

    EventBlock onEvent;
    CommentBlock onComment;
    QByteArray pendingLine;
    QByteArray dataBuffer;
    QByteArray eventType;
    QString lastEventId;
    bool skipLineFeed = false;
    bool atStreamStart = true;
};

} // namespace kit
