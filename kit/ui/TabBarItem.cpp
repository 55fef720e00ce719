/*
 * Each setter stores its value, and a picture's rendering mode along with it, then emits changed
 * so observers can redraw the tab.
 */
#include "kit/ui/TabBarItem.h"

namespace kit {

void TabBarItem::setTitle(const QString& title)
{
    text = title;
    emit changed();
}

void TabBarItem::setImage(const Image& image, ImageRenderingMode renderingMode)
{
    picture = image;
    mode = renderingMode;
    emit changed();
}

void TabBarItem::setSelectedImage(const Image& image, ImageRenderingMode renderingMode)
{
    selectedPicture = image;
    selectedMode = renderingMode;
    emit changed();
}

} // namespace kit
