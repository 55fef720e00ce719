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

class QVLanguageFrameModel;

// A translator question or answer row: the bubble with its text, the stopped notice inside it,
// the copy button beside it and, under an answer, the read-aloud button whose picture animates
// while the row is read. Placed by the row's QVLanguageFrameModel.
class QVTranslatorTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVTranslatorTableViewCell");
    static constexpr double kVoiceCycle = 0.8;

    explicit QVTranslatorTableViewCell(const QString& reuseIdentifier = kIdentifier);

    // A pooled cell of this class, or a new one.
    [[nodiscard]] static QVTranslatorTableViewCell* cell(kit::TableView* table);

    kit::ImageView* emptyV = nullptr;
    kit::Button* contentButton = nullptr;
    kit::Label* stopLabel = nullptr;
    kit::Button* copyButton = nullptr;
    kit::Button* voiceButton = nullptr;
    std::function<void()> tapBlock;
    std::function<void()> copyBlock;
    std::function<void(kit::Button*)> voiceBlock;
    std::shared_ptr<QVLanguageFrameModel> chatFrameModel;

    // Places every view for chatFrameModel, so a reused cell keeps nothing of its last row.
    void applyChatFrameModel();

private:
    void setUpCell();
    void copyButtonClick();
    void voiceButtonClickWithSender(kit::Button* sender);
    void contentButtonTapWithSender();
};
