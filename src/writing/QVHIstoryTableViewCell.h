#pragma once
#include "model/QVChatModel.h"

#include "kit/ui/TableViewCell.h"

#include <QPointer>
#include <memory>

namespace kit {
class ImageView;
class Label;
class TableView;
} // namespace kit

// A row of a tool's history: a framed card with the question icon, the request (title) and the
// start of the generated text (up to three lines). Its height follows the texts.
class QVHIstoryTableViewCell : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVHIstoryTableViewCell(const QString& reuseIdentifier = QStringLiteral("QVHIstoryTableViewCell"));

    // A pooled row of the table, or a new one.
    [[nodiscard]] static QVHIstoryTableViewCell* cell(kit::TableView* table);

    QPointer<kit::View> backView;
    QPointer<kit::Label> titleLabel;
    QPointer<kit::Label> questionLabel;
    QPointer<kit::ImageView> questionTitleLabel; // the row's icon
    // Shows the record's title and content at once; none clears both.
    void setModel(std::shared_ptr<QVChatModel> model);
    [[nodiscard]] const std::shared_ptr<QVChatModel>& model() const { return record; }

    [[nodiscard]] kit::Size sizeThatFits(kit::Size size) const override;

protected:
    void layoutSubviews() override;

private:
    // Frames for a row of this width; returns the row's height.
    double place(double width) const;
    std::shared_ptr<QVChatModel> record;
};
