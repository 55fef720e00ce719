#pragma once
#include "kit/net/EventHandler.h"

#include <QStringList>

#include <atomic>
#include <mutex>

// Everything an event stream reported, as lines like "message|data|id" and "comment|text".
class StreamRecorder final : public kit::EventHandler {
public:
    void onOpened() override;
    void onClosed() override;
    void onMessage(const QString& type, const kit::MessageEvent& event) override;
    void onComment(const QString& comment) override;
    void onError(const kit::EventSourceError& error) override;

    [[nodiscard]] QStringList calls() const;
    [[nodiscard]] bool sawMainThread() const { return onMainThread; }
    // A message as calls() lists it.
    [[nodiscard]] static QString message(const QString& type, const kit::MessageEvent& event);

private:
    void add(const QString& call);

    mutable std::mutex mutex;
    QStringList list;
    std::atomic<bool> onMainThread{false};
};
