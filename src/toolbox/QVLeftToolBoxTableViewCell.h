#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>
#include <memory>

namespace kit {
class Label;
class TableView;
} // namespace kit
class QVToolBoxModel;

// A category of the toolbox's left column: its title in a rounded, bordered box.
class QVLeftToolBoxTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVLeftToolBoxTableViewCell(const QString& reuseIdentifier);

    QPointer<kit::Label> boxLabel;
    std::shared_ptr<QVToolBoxModel> model;

    // A reused cell of the table, or a new one.
    [[nodiscard]] static QVLeftToolBoxTableViewCell* cell(kit::TableView* table);
    // Shows the model's title and its selection.
    void applyModel();

protected:
    void layoutSubviews() override;
};
