#pragma once
#include <QString>

namespace kit {

// Why an event stream could not open or went down: an HTTP status other than 2xx, or a
// transport failure (statusCode 0).
struct EventSourceError final {
    int statusCode = 0;
    QString message;
};

} // namespace kit
