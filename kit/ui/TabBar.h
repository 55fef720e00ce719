#pragma once
#include "kit/text/Font.h"
#include "kit/ui/View.h"

#include <functional>
#include <vector>

namespace kit {

class TabBarItem;

// The bar of tabs at the bottom: one button per item, a picture over a title. Selected items
// take the tint colour, the others the unselected tint; pictures drawn in their own colours
// keep them. Views inserted at index 0 (a backing view) lie behind the buttons.
class TabBar : public View {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 49;

    explicit TabBar(View* parent = nullptr);

    [[nodiscard]] bool isTranslucent() const { return translucent; }
    void setTranslucent(bool value) { translucent = value; }
    [[nodiscard]] QColor barTintColor() const { return barTint; }
    void setBarTintColor(const QColor& color);
    [[nodiscard]] QColor tintColor() const { return tint; }
    void setTintColor(const QColor& color);
    [[nodiscard]] QColor unselectedItemTintColor() const { return unselectedTint; }
    void setUnselectedItemTintColor(const QColor& color);
    // Title colours for the normal and selected states; invalid follows the tints.
    void setTitleColors(const QColor& normal, const QColor& selected);

    void setItems(const std::vector<TabBarItem*>& items);
    [[nodiscard]] int selectedIndex() const { return selected; }
    void setSelectedIndex(int index);
    // The frame of an item's button in the bar.
    [[nodiscard]] Rect itemFrame(int index) const;
    void setOnSelect(std::function<void(int)> handler) { onSelect = std::move(handler); }

    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::TabList; }

protected:
    void layoutSubviews() override;

private:
    friend class TabBarButton;
    void refresh();

    bool translucent = true;
    QColor barTint;
    QColor tint = QColor(0x00, 0x7A, 0xFF);
    QColor unselectedTint = QColor(0x99, 0x99, 0x99);
    QColor normalTitle;
    QColor selectedTitle;
    std::vector<View*> buttons;
    std::vector<TabBarItem*> tabItems;
    int selected = -1;
    std::function<void(int)> onSelect;
};

} // namespace kit
