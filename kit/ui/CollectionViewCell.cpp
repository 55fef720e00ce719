#include "kit/ui/CollectionViewCell.h"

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

void CollectionViewCell::setFrame(const Rect& frame)
{
    CollectionReusableView::setFrame(frame);
    content->setFrame({0, 0, frame.width, frame.height});
}

} // namespace kit
