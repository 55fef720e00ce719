#pragma once
#include "chat/QVBubbleTableViewCell.h"

#include <memory>

class QVChatFrameModel;

// A question or answer row of the chat screens: the bubble, its stopped notice and its copy icon
// (QVBubbleTableViewCell), placed by the row's QVChatFrameModel.
class QVChatTableViewCell final : public QVBubbleTableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVChatTableViewCell");

    explicit QVChatTableViewCell(const QString& reuseIdentifier = kIdentifier);

    // A pooled cell of this class, or a new one.
    [[nodiscard]] static QVChatTableViewCell* cell(kit::TableView* table);

    [[nodiscard]] const std::shared_ptr<QVChatFrameModel>& chatFrameModel() const { return frameModel; }
    // Shows the row: every view is set on every call, so a reused cell keeps nothing of its last row.
    void setChatFrameModel(std::shared_ptr<QVChatFrameModel> model);

    std::function<void()> chatCopyBlock;

private:
    void copyButtonClick() override;

    std::shared_ptr<QVChatFrameModel> frameModel;
};
