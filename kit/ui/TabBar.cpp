/*
 * Lays out one TabBarButton per TabBarItem across the bar's width. The buttons keep no state of
 * their own: each paint reads the bar's items, selection and colours, so the setters only store a
 * value and repaint. A tap or accessibility activation calls the bar's onSelect with the button's
 * index. The bar does not change its selection itself; it changes through setSelectedIndex.
 */
#include "kit/ui/TabBar.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TabBarItem.h"

#include <QMouseEvent>
#include <QPainter>

namespace kit {

namespace {
constexpr double kImageSide = 28;
constexpr double kTitleSize = 10;
} // namespace

// One tab: paints its item's picture and title in the state's colours.
class TabBarButton final : public View {
public:
    TabBarButton(TabBar* bar, int index)
        : bar(bar)
        , index(index)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        View::paintEvent(event);
        // Guards a button whose index is past the current item list.
        if (index >= int(bar->tabItems.size()))
            return;
        const TabBarItem* item = bar->tabItems[size_t(index)];
        const bool isSelected = bar->selected == index;
        const QColor tint = isSelected ? bar->tint : bar->unselectedTint;
        // The selected picture is used only when selected and set, and its rendering mode follows
        // the same choice.
        const Image& picture = isSelected && !item->selectedImage().isNull() ? item->selectedImage() : item->image();
        const ImageRenderingMode mode = isSelected && !item->selectedImage().isNull() ? item->selectedImageRenderingMode()
                                                                                   : item->imageRenderingMode();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double w = frame().width;
        if (!picture.isNull()) {
            const Image shown = renderBarImage(picture, mode, tint);
            Size s = shown.size();
            // Only shrinks: 56×40 scales by 0.5 to 28×20 and is drawn at y 5 + (28 − 20) / 2 = 9,
            // while smaller pictures keep their size.
            const double scale = std::min(1.0, kImageSide / std::max(s.width, s.height));
            s = {s.width * scale, s.height * scale};
            shown.draw(painter, QRectF((w - s.width) / 2, 5 + (kImageSide - s.height) / 2, s.width, s.height));
        }
        QColor titleColor = isSelected ? bar->selectedTitle : bar->normalTitle;
        // With no title colour set (an invalid QColor), the title takes the tint of its state.
        if (!titleColor.isValid())
            titleColor = tint;
        painter.setPen(titleColor);
        painter.setFont(Font::systemFont(kTitleSize, Font::Weight::Medium).toQt());
        painter.drawText(QRectF(0, 35, w, 12), Qt::AlignHCenter | Qt::AlignVCenter, item->title());
    }

public:
    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::Tab; }
    [[nodiscard]] QString accessibilityLabel() const override
    {
        return index < int(bar->tabItems.size()) ? bar->tabItems[size_t(index)]->title() : QString();
    }
    [[nodiscard]] bool isAccessibilitySelected() const override { return bar->selected == index; }
    bool accessibilityActivate() override
    {
        // Reports failure when no one listens for selection.
        if (!bar->onSelect)
            return false;
        bar->onSelect(index);
        return true;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Selects only when released inside the button, so dragging off cancels the tap.
        if (rect().contains(event->position().toPoint()) && bar->onSelect)
            bar->onSelect(index);
    }

private:
    TabBar* bar;
    int index;
};

TabBar::TabBar(View* parent)
    : View(parent)
{
    setBackgroundColor(QColor(0xF8, 0xF8, 0xF8));
}

void TabBar::setBarTintColor(const QColor& color)
{
    barTint = color;
    setBackgroundColor(color);
}

void TabBar::setTintColor(const QColor& color)
{
    tint = color;
    refresh();
}

void TabBar::setUnselectedItemTintColor(const QColor& color)
{
    unselectedTint = color;
    refresh();
}

void TabBar::setTitleColors(const QColor& normal, const QColor& selectedColor)
{
    normalTitle = normal;
    selectedTitle = selectedColor;
    refresh();
}

void TabBar::setItems(const std::vector<TabBarItem*>& items)
{
    // Old buttons are deleted before new ones are made for the new items.
    for (View* button : buttons)
        delete button;
    buttons.clear();
    tabItems = items;
    for (int i = 0; i < int(items.size()); ++i) {
        auto* button = new TabBarButton(this, i);
        addSubview(button);
        buttons.push_back(button);
        // The button is the connection's context, so the connection ends when the button is
        // deleted.
        connect(items[size_t(i)], &TabBarItem::changed, button, [button] { button->update(); });
    }
    // Called directly so the new buttons get frames at once.
    layoutSubviews();
}

void TabBar::setSelectedIndex(int index)
{
    // Not range-checked; an index matching no button leaves every tab drawn unselected.
    selected = index;
    refresh();
}

Rect TabBar::itemFrame(int index) const
{
    // At least 1 avoids dividing by zero with no buttons; a 375-wide bar with 5 buttons gives each
    // 75.
    const double count = double(std::max<size_t>(1, buttons.size()));
    const double w = frame().width / count;
    // The height is kBarHeight whatever the bar's own height is.
    return {index * w, 0, w, kBarHeight};
}

void TabBar::layoutSubviews()
{
    for (int i = 0; i < int(buttons.size()); ++i)
        buttons[size_t(i)]->setFrame(itemFrame(i));
}

void TabBar::refresh()
{
    for (View* button : buttons)
        button->update();
}

} // namespace kit
