#pragma once
#include "kit/ui/TableViewCell.h"

#include <QPointer>
#include <memory>

namespace kit {
class Button;
class Label;
class TableView;
} // namespace kit
class QVToolBoxModel;

// An entry of the toolbox's right column: a card with the title, the tips and a start button.
// The button takes no touches of its own; the whole row is the touch target.
class QVRightToolBoxTableViewCell final : public kit::TableViewCell {
    Q_OBJECT
public:
    explicit QVRightToolBoxTableViewCell(const QString& reuseIdentifier);

    QPointer<kit::View> rightV;
    QPointer<kit::Label> rightDesLabel;
    QPointer<kit::Label> rightLabel;
    QPointer<kit::Button> startBtn;
    std::shared_ptr<QVToolBoxModel> model;

    [[nodiscard]] static QVRightToolBoxTableViewCell* cell(kit::TableView* table);
    // Shows the entry's title and tips; its role prompt stays off screen.
    void applyModel();

protected:
    void layoutSubviews() override;
};
