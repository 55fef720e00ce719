/*
 * Carries blocks across threads as custom Qt events. post wraps a block in an event of a
 * once-registered type and posts it to the queue object. event runs the block when that type
 * arrives and passes any other event on to QObject.
 */
#include "kit/core/BlockQueue.h"

#include "kit/core/HandOff.h"

#include <QCoreApplication>
#include <QEvent>

namespace kit {

namespace {

QEvent::Type blockEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

class BlockEvent final : public QEvent {
public:
    explicit BlockEvent(BlockQueue::Block block) : QEvent(blockEventType()), block(std::move(block)) {}
    BlockQueue::Block block;
};

} // namespace

void BlockQueue::post(BlockQueue* queue, Block block)
{
    auto* event = new BlockEvent(std::move(block));
    handOver(event);
    QCoreApplication::postEvent(queue, event);
}

bool BlockQueue::event(QEvent* event)
{
    takeOver(event);
    if (event->type() != blockEventType())
        return QObject::event(event);
    static_cast<BlockEvent*>(event)->block();
    return true;
}

} // namespace kit
