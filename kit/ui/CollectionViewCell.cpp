/*
 * A collection item that owns a content view kept the size of its frame, drops its selection when
 * recycled and, lacking its own accessibility label, reads as the texts shown inside it.
 */
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ViewAccessible.h"

namespace kit {

CollectionViewCell::CollectionViewCell(const QString& reuseIdentifier, View* parent)
    : CollectionReusableView(reuseIdentifier, parent)
{
    content = new View(this);
}

void CollectionViewCell::prepareForReuse()
{
    CollectionReusableView::prepareForReuse();
    selected = false;
}

QString CollectionViewCell::accessibilityLabel() const
{
    const QString name = View::accessibilityLabel();
    return name.isEmpty() ? ViewAccessible::shownTexts(this) : name;
}

void CollectionViewCell::setFrame(const Rect& frame)
{
    CollectionReusableView::setFrame(frame);
    // The content view is positioned in the cell's own coordinates, so only the width and height
    // carry over and its origin stays at zero.
    content->setFrame({0, 0, frame.width, frame.height});
}

} // namespace kit
