#pragma once
#include "chat/QVBubbleTableViewCell.h"

#include <memory>

class QVLanguageFrameModel;

// A translator question or answer row: the bubble, its stopped notice and its copy button
// (QVBubbleTableViewCell) and, under an answer, the read-aloud button whose picture animates
// while the row is read. Placed by the row's QVLanguageFrameModel.
class QVTranslatorTableViewCell final : public QVBubbleTableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("QVTranslatorTableViewCell");
    static constexpr double kVoiceCycle = 0.8;

    explicit QVTranslatorTableViewCell(const QString& reuseIdentifier = kIdentifier);

    // A pooled cell of this class, or a new one.
    [[nodiscard]] static QVTranslatorTableViewCell* cell(kit::TableView* table);

    kit::Button* voiceButton = nullptr;
    std::function<void()> copyBlock;
    std::function<void(kit::Button*)> voiceBlock;
    std::shared_ptr<QVLanguageFrameModel> chatFrameModel;

    // Places every view for chatFrameModel, so a reused cell keeps nothing of its last row.
    void applyChatFrameModel();

private:
    void setUpCell();
    void copyButtonClick() override;
    void voiceButtonClickWithSender(kit::Button* sender);
};
