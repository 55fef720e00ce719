#pragma once
#include "kit/text/Font.h"
#include "kit/ui/View.h"

#include <QColor>
#include <functional>
#include <optional>

namespace kit {

class Button;
class Label;
class NavigationItem;

struct TitleTextAttributes final {
    QColor foregroundColor = Qt::black;
    Font font = Font::systemFont(17, Font::Weight::Semibold);
};

// The look a bar takes; a set standard appearance wins over barTintColor and titleTextAttributes.
struct NavigationBarAppearance final {
    bool opaqueBackground = false;
    QColor backgroundColor;
    std::optional<TitleTextAttributes> titleTextAttributes;
};

// The bar of a navigation controller: it covers the status-bar strip and a 44-point bar below
// it, and shows the top screen's navigation item (title, left and right buttons, or a back
// button when there is a screen to go back to).
class NavigationBar : public View {
    Q_OBJECT
public:
    static constexpr double kBarHeight = 44;

    explicit NavigationBar(View* parent = nullptr);
    ~NavigationBar() override;

    // A translucent bar lets the screen under it start at the top; an opaque one pushes it below.
    [[nodiscard]] bool isTranslucent() const { return translucent; }
    void setTranslucent(bool value);
    [[nodiscard]] QColor barTintColor() const { return barTint; }
    void setBarTintColor(const QColor& color);
    // Colour of bar button pictures drawn as templates and of button titles.
    [[nodiscard]] QColor tintColor() const { return tint; }
    void setTintColor(const QColor& color);
    void setTitleTextAttributes(const TitleTextAttributes& attributes);
    void setStandardAppearance(const NavigationBarAppearance& appearance);
    [[nodiscard]] std::optional<NavigationBarAppearance> standardAppearance() const { return standard; }
    // Kept for screens that set it; the bar never scrolls under content here.
    void setScrollEdgeAppearance(const NavigationBarAppearance& appearance) { scrollEdge = appearance; }

    // The status-bar strip above the bar (the bar's own frame includes it).
    [[nodiscard]] double statusBarHeight() const { return statusHeight; }
    void setStatusBarHeight(double height);

    [[nodiscard]] Label* titleLabel() const { return title; }
    [[nodiscard]] Button* leftButton() const { return left; }
    [[nodiscard]] Button* rightButton() const { return right; }

    // Shows an item; `back` is the back button's action, empty when there is nowhere to go back.
    void showItem(NavigationItem* item, const std::function<void()>& back);

signals:
    void translucentChanged();

protected:
    void layoutSubviews() override;

private:
    void refresh();
    void fill(Button* button, bool isLeft);
    // Shows the item's custom view in a side's place, giving back the one shown before.
    void showCustomView(QPointer<View>& shown, View* wanted);

    bool translucent = true;
    QColor barTint;
    QColor tint = QColor(0x00, 0x7A, 0xFF);
    TitleTextAttributes attributes;
    std::optional<NavigationBarAppearance> standard;
    std::optional<NavigationBarAppearance> scrollEdge;
    double statusHeight = 0;
    Label* title = nullptr;
    Button* left = nullptr;
    Button* right = nullptr;
    // The items' custom views shown now; they belong to their screens.
    QPointer<View> leftCustom;
    QPointer<View> rightCustom;
    NavigationItem* item = nullptr;
    std::function<void()> backAction;
    QMetaObject::Connection itemChanged;
};

} // namespace kit
