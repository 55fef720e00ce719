#include "kit/core/Log.h"

namespace kit {
// Diagnostics are debug messages, off unless asked for (QT_LOGGING_RULES="talqo.kit.debug=true");
// warnings are for what a person set wrongly.
Q_LOGGING_CATEGORY(lcKit, "talqo.kit", QtInfoMsg)
} // namespace kit
