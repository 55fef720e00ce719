#pragma once
#include "kit/ui/TableViewCell.h"

namespace kit {
class Label;
class TableView;
} // namespace kit

// The pop-up menu's row: a text and a separator line under it. Built in code; reuse identifier
// "PopMenuCell".
class RZPopMenuCell : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit RZPopMenuCell(const QString& reuseIdentifier = QStringLiteral("PopMenuCell"));

    // A pooled cell of the table, or a new one.
    [[nodiscard]] static RZPopMenuCell* cellWithTableView(kit::TableView* tableView);

    kit::View* lineView = nullptr;
    kit::Label* labText = nullptr;

protected:
    void layoutSubviews() override;
};
