#pragma once
#include "kit/net/EventSourceError.h"
#include "kit/net/MessageEvent.h"

namespace kit {

// What an event source reports, on its own thread (never the GUI thread).
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void onOpened() {}
    // The stream ended (by the server, or by a failure after it opened).
    virtual void onClosed() {}
    virtual void onMessage(const QString& eventType, const MessageEvent& event) = 0;
    virtual void onComment(const QString& comment) { Q_UNUSED(comment); }
    // A connection error that the connection-error handler chose to let through.
    virtual void onError(const EventSourceError& error) { Q_UNUSED(error); }
};

} // namespace kit
