/*
 * Records each EventHandler callback as one line in a mutex-guarded list, in arrival order, and
 * notes whether any callback ran on the main thread. calls() returns a copy taken under the same
 * lock.
 */
#include "StreamRecorder.h"

#include "kit/net/EventSourceError.h"
#include "kit/net/MessageEvent.h"

#include <QCoreApplication>
#include <QThread>

void StreamRecorder::onOpened() { add(QStringLiteral("opened")); }
void StreamRecorder::onClosed() { add(QStringLiteral("closed")); }
void StreamRecorder::onMessage(const QString& type, const kit::MessageEvent& event) { add(message(type, event)); }
void StreamRecorder::onComment(const QString& comment) { add(QStringLiteral("comment|") + comment); }
void StreamRecorder::onError(const kit::EventSourceError& error) { add(QStringLiteral("error|%1").arg(error.statusCode)); }

QString StreamRecorder::message(const QString& type, const kit::MessageEvent& event)
{
    return type + QLatin1Char('|') + event.data + QLatin1Char('|') + event.lastEventId;
}

QStringList StreamRecorder::calls() const
{
    const std::lock_guard lock(mutex);
    return list;
}

void StreamRecorder::add(const QString& call)
{
    const std::lock_guard lock(mutex);
    // Checked on each call, so one callback on the main thread sets the flag, and nothing clears
    // it.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        onMainThread = true;
    list.append(call);
}
