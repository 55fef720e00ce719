/*
 * Builds a table row from three subviews, a selection background, the content view and a
 * separator, and keeps them sized to the cell. The selected and highlighted flags both feed
 * updateSelectionBackground, which shows the background only when the style is not None and at
 * least one flag is set. setFrame lays the subviews out at once when the size changes, so
 * sizeThatFits, which reads the bottom of the lowest visible content subview, gives a correct
 * answer right after the table sizes the cell.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/ui/TableViewCellContentView.h"
#include "kit/ui/ViewAccessible.h"

#include <algorithm>

namespace kit {

namespace {
constexpr double kSeparatorInset = 15;
} // namespace

TableViewCell::TableViewCell(const QString& reuseIdentifier, View* parent)
    : View(parent)
    , identifier(reuseIdentifier)
{
    setBackgroundColor(Qt::white);
    // Added before the content view so it lies beneath it; the separator is raised above both in
    // layoutSubviews.
    selectionBackground = new View(this);
    selectionBackground->setBackgroundColor(QColor(0xD9, 0xD9, 0xD9));
    selectionBackground->setViewHidden(true);
    content = new TableViewCellContentView(this);
    separator = new View(this);
    separator->setUserInteractionEnabled(false);
    separator->setViewHidden(true);
}

TableViewCell::~TableViewCell() = default;

bool TableViewCell::isContentView(const View* view)
{
    return qobject_cast<const TableViewCellContentView*>(view) != nullptr;
}

void TableViewCell::setSelectionStyle(SelectionStyle selectionStyle)
{
    style = selectionStyle;
    updateSelectionBackground();
}

// The animated flag is ignored: the background shows or hides at once.
void TableViewCell::setSelected(bool value, bool)
{
    selected = value;
    updateSelectionBackground();
}

void TableViewCell::setHighlighted(bool value, bool)
{
    highlighted = value;
    updateSelectionBackground();
}

void TableViewCell::updateSelectionBackground()
{
    selectionBackground->setViewHidden(style == SelectionStyle::None || !(selected || highlighted));
}

void TableViewCell::prepareForReuse()
{
    selected = false;
    highlighted = false;
    updateSelectionBackground();
    setAlpha(1);
}

QString TableViewCell::accessibilityLabel() const
{
    const QString name = View::accessibilityLabel();
    return name.isEmpty() ? ViewAccessible::shownTexts(this) : name;
}

Size TableViewCell::sizeThatFits(Size size) const
{
    // Starting at 0, a content view with no visible subviews measures 0 tall; frames are in
    // content-view coordinates, which match the cell's because layoutSubviews gives the content
    // view the cell's bounds.
    double bottom = 0;
    for (View* view : content->subviews())
        if (!view->isViewHidden())
            bottom = std::max(bottom, view->frame().maxY());
    return {size.width, bottom};
}

void TableViewCell::setSeparator(bool shown, const QColor& color)
{
    separator->setBackgroundColor(color);
    separator->setViewHidden(!shown);
}

void TableViewCell::layoutSubviews()
{
    const Rect b = bounds();
    selectionBackground->setFrame(b);
    content->setFrame(b);
    // A 320×44 cell gets a separator at (15, 43, 305, 1); a cell narrower than 15 gets width 0
    // rather than a negative width.
    separator->setFrame({kSeparatorInset, b.height - 1, std::max(0.0, b.width - kSeparatorInset), 1});
    bringSubviewToFront(separator);
}

void TableViewCell::setFrame(const Rect& frame)
{
    // Compared before View::setFrame replaces the old frame.
    const bool resized = frame.size() != this->frame().size();
    View::setFrame(frame);
    if (resized)
        layoutSubviews();
}

} // namespace kit
