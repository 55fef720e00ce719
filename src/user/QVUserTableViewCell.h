#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>

namespace kit {
class ImageView;
class Label;
class TableView;
} // namespace kit

// A row of the user tab: a dark rounded card with the row title and an arrow.
class QVUserTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVUserTableViewCell(const QString& reuseIdentifier);

    QPointer<kit::Label> label;
    QPointer<kit::ImageView> userImageV;
    QPointer<kit::View> userV;

    // A reused cell of the table, or a new one.
    [[nodiscard]] static QVUserTableViewCell* cell(kit::TableView* table);

protected:
    void layoutSubviews() override;

private:
    void awakeFromNib();
};
