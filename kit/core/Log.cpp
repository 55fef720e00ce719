#include "kit/core/Log.h"

namespace kit {
Q_LOGGING_CATEGORY(lcKit, "talqo.kit")
} // namespace kit
