#pragma once
#include "kit/ui/TableViewCell.h"

#include <functional>
#include <memory>

namespace kit {
class Button;
class ImageView;
class Label;
class TableView;
} // namespace kit

class QVChatFrameModel;

// A question or answer row: the bubble with its text, the stopped notice inside it and the copy
// icon beside it, placed by the row's QVChatFrameModel.
class QVChatTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVChatTableViewCell");

    explicit QVChatTableViewCell(const QString& reuseIdentifier = kIdentifier);

    // A pooled cell of this class, or a new one.
    [[nodiscard]] static QVChatTableViewCell* cell(kit::TableView* table);

    [[nodiscard]] const std::shared_ptr<QVChatFrameModel>& chatFrameModel() const { return frameModel; }
    // Shows the row: every view is set on every call, so a reused cell keeps nothing of its last row.
    void setChatFrameModel(std::shared_ptr<QVChatFrameModel> model);

    kit::ImageView* emptyV = nullptr;
    kit::Button* contentButton = nullptr;
    kit::Label* stopLabel = nullptr;
    std::function<void()> chatCopyBlock;
    std::function<void()> tapBlock;
    kit::Button* copyButton = nullptr;

private:
    void setUpViews();
    void applyChatFrameModel();
    void copyButtonClick();
    void contentButtonTap();

    std::shared_ptr<QVChatFrameModel> frameModel;
};
