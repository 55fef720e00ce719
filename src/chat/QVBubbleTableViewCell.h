#pragma once
#include "kit/ui/TableViewCell.h"

#include <functional>

namespace kit {
class Button;
class ImageView;
class Label;
class TableView;
} // namespace kit

class QVBubbleFrameModel;

// A question or answer row as the chat-style screens draw it: the bubble with its text, the
// stopped notice inside it and the copy icon beside it, placed by the row's frame model. The
// kinds of row add what they show besides (the translator's read-aloud button).
class QVBubbleTableViewCell : public kit::TableViewCell {
    Q_OBJECT
public:
    kit::ImageView* emptyV = nullptr;
    kit::Button* contentButton = nullptr;
    kit::Label* stopLabel = nullptr;
    kit::Button* copyButton = nullptr;
    std::function<void()> tapBlock;

protected:
    explicit QVBubbleTableViewCell(const QString& reuseIdentifier);

    // A pooled cell of that class, or a new one; either way without selection and on clear.
    template <class Cell> [[nodiscard]] static Cell* dequeue(kit::TableView* table, const QString& identifier)
    {
        auto* cell = qobject_cast<Cell*>(dequeueFrom(table, identifier));
        if (!cell)
            cell = new Cell(identifier);
        cell->setSelectionStyle(SelectionStyle::None);
        cell->setBackgroundColor(Qt::transparent);
        return cell;
    }

    // Every view of the bubble set for the frame, so a reused cell keeps nothing of its last row.
    void applyBubbleFrame(const QVBubbleFrameModel& frame);
    // The copy icon was pressed.
    virtual void copyButtonClick() = 0;

private:
    [[nodiscard]] static kit::TableViewCell* dequeueFrom(kit::TableView* table, const QString& identifier);
    void contentButtonTap();
};
