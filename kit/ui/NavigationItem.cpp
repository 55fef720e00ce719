/*
 * Holds a screen's title, bar button items and back-button flag. Each setter emits changed, even
 * for an unchanged value, and a navigation bar showing the item refreshes on that signal.
 */
#include "kit/ui/NavigationItem.h"

namespace kit {

void NavigationItem::setTitle(const QString& title)
{
    text = title;
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    left = std::move(item);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    right = std::move(item);
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    hideBack = hides;
    emit changed();
}

} // namespace kit
