#pragma once
#include <QLoggingCategory>

namespace kit {
Q_DECLARE_LOGGING_CATEGORY(lcKit)
} // namespace kit
