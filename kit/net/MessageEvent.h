#pragma once
#include <QString>

namespace kit {

// One dispatched server-sent event: its data (lines joined with "\n") and the last event id.
struct MessageEvent final {
    QString data;
    QString lastEventId;
};

} // namespace kit
