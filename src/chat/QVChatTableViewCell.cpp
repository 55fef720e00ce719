/*
 * A chat row cell taken from the table's reuse pool. setChatFrameModel keeps the frame model and
 * lays out the bubble only when the model has a record. The copy button runs chatCopyBlock if one
 * is set.
 */
#include "chat/QVChatTableViewCell.h"

#include "chat/QVChatFrameModel.h"

QVChatTableViewCell::QVChatTableViewCell(const QString& reuseIdentifier)
    : QVBubbleTableViewCell(reuseIdentifier)
{
}

QVChatTableViewCell* QVChatTableViewCell::cell(kit::TableView* table) { return dequeue<QVChatTableViewCell>(table, kIdentifier); }

void QVChatTableViewCell::setChatFrameModel(std::shared_ptr<QVChatFrameModel> model)
{
    frameModel = std::move(model);
    if (frameModel && frameModel->chatModel())
        applyBubbleFrame(*frameModel);
}

void QVChatTableViewCell::copyButtonClick()
{
    if (chatCopyBlock)
        chatCopyBlock();
}
