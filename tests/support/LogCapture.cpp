/*
 * Routes Qt messages into the live LogCapture through one process-wide handler. The constructor
 * publishes the capture in `current` and installs the handler. The handler formats each message
 * and appends it under the capture's mutex. The destructor reinstalls the previous handler and
 * clears `current`. There is a single slot, so a second capture takes the first one's place.
 */
#include "LogCapture.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<LogCapture*> current{nullptr};
QtMessageHandler previous = nullptr;

QLatin1String typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QLatin1String("debug");
    case QtInfoMsg: return QLatin1String("info");
    case QtWarningMsg: return QLatin1String("warning");
    case QtCriticalMsg: return QLatin1String("critical");
    case QtFatalMsg: return QLatin1String("fatal");
    }
    return QLatin1String("other");
}
} // namespace

struct LogCaptureHandler {
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // A message arriving while `current` is null is dropped. No message is passed to the
        // previous handler, which is why nothing prints during a capture. A missing category reads
        // "default".
        if (LogCapture* capture = current.load())
            capture->add(QString::fromLatin1(context.category ? context.category : "default") + QLatin1Char(' ')
                         + typeName(type) + QStringLiteral(": ") + text);
    }
};

LogCapture::LogCapture(const QString& rules)
{
    current.store(this);
    previous = qInstallMessageHandler(&LogCaptureHandler::handle);
    if (!rules.isEmpty())
        QLoggingCategory::setFilterRules(rules);
}

LogCapture::~LogCapture()
{
    // Clears any rules given to the constructor before the previous handler returns.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    current.store(nullptr);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    // Returns a copy taken under the lock, so callers work on a snapshot while other threads go on
    // logging.
    return captured;
}

QStringList LogCapture::linesContaining(const QString& text) const { return lines().filter(text); }

bool LogCapture::holdsLineStartingWith(const QString& start) const
{
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString& line) { return line.startsWith(start); });
}

// Takes the mutex because the handler may call this from any thread that logs.
void LogCapture::add(QString line)
{
    std::lock_guard lock(mutex);
    captured.append(std::move(line));
}
