#include "LogCapture.h"

#include <QLoggingCategory>

#include <atomic>

namespace {
std::atomic<LogCapture*> current{nullptr};
QtMessageHandler previous = nullptr;
} // namespace

struct LogCaptureHandler {
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (LogCapture* capture = current.load())
            capture->add(QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") + text);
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
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    current.store(nullptr);
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    return captured;
}

QStringList LogCapture::linesContaining(const QString& text) const { return lines().filter(text); }

void LogCapture::add(QString line)
{
    std::lock_guard lock(mutex);
    captured.append(std::move(line));
}
