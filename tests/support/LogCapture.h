#pragma once
#include <QString>
#include <QStringList>

#include <mutex>

// Every message logged while it lives, from any thread, as "category type: text" (nothing is printed
// meanwhile). `rules` enables what the test needs to see (QLoggingCategory filter rules); the
// rules and the previous handler are put back when it goes. One at a time.
class LogCapture final {
public:
    explicit LogCapture(const QString& rules = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] QStringList linesContaining(const QString& text) const;
    [[nodiscard]] bool holdsLineStartingWith(const QString& start) const;

private:
    friend struct LogCaptureHandler;
    void add(QString line);

    mutable std::mutex mutex;
    QStringList captured;
};
