#pragma once
#include "kit/text/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

#include <QMap>
#include <functional>

namespace kit {

class ImageView;
class Label;

// A control with per-state looks and target-action, as the platform's custom button.
//   setTitle("Send", Button::Normal); setTitleColor(c, Button::Selected); setImage(img);
//   setBackgroundImage(img); setTitleFont(Font::systemFont(14)); titleLabel()->setNumberOfLines(0)
//   setContentEdgeInsets / setImageEdgeInsets / setTitleEdgeInsets; image and title are laid out
//   side by side, centred in the content rectangle.
//   addTarget(this, Button::TouchUpInside, [this](Button* b) { ... }) — the action is dropped
//   once the target object is gone; addAction(events, action) for closures without a target.
// A state that has no value of its own falls back to Normal. The picture is dimmed while
// highlighted unless setAdjustsImageWhenHighlighted(false). The title is white by default.
// The background picture fills the button, in slices when it has cap insets.
class Button : public View {
    Q_OBJECT
public:
    enum State : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
    enum ControlEvent : unsigned { TouchDown = 1, TouchUpInside = 2, TouchUpOutside = 4, TouchCancel = 8 };
    using ControlEvents = unsigned;
    using Action = std::function<void(Button* sender)>;

    explicit Button(View* parent = nullptr);
    explicit Button(const Rect& frame, View* parent = nullptr);
    ~Button() override;

    void setTitle(const QString& title, unsigned state = Normal);
    [[nodiscard]] QString title(unsigned state = Normal) const;
    [[nodiscard]] QString currentTitle() const;
    void setTitleColor(const QColor& color, unsigned state = Normal);
    [[nodiscard]] QColor titleColor(unsigned state = Normal) const;
    void setImage(const Image& image, unsigned state = Normal);
    [[nodiscard]] Image image(unsigned state = Normal) const;
    [[nodiscard]] Image currentImage() const;
    void setBackgroundImage(const Image& image, unsigned state = Normal);
    [[nodiscard]] Image backgroundImage(unsigned state = Normal) const;
    void setTitleFont(const Font& font);

    [[nodiscard]] Label* titleLabel() const { return label; }
    [[nodiscard]] ImageView* imageView() const { return picture; }

    void setContentEdgeInsets(const EdgeInsets& insets);
    [[nodiscard]] EdgeInsets contentEdgeInsets() const { return contentInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    void setTitleEdgeInsets(const EdgeInsets& insets);
    void setAdjustsImageWhenHighlighted(bool adjusts);
    // Where image and title sit across the content rectangle (centred by default).
    enum class ContentAlignment { Center, Left, Right };
    void setContentHorizontalAlignment(ContentAlignment alignment);
    [[nodiscard]] ContentAlignment contentHorizontalAlignment() const { return horizontalAlignment; }
    // ForceRightToLeft puts the image after the title.
    enum class SemanticContentAttribute { Unspecified, ForceRightToLeft };
    void setSemanticContentAttribute(SemanticContentAttribute attribute);

    // Hides QWidget::setEnabled: a disabled button takes touches but sends nothing.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return !disabled; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected; }
    [[nodiscard]] bool isHighlighted() const { return highlighted; }
    [[nodiscard]] unsigned state() const;

    void addTarget(QObject* target, ControlEvents events, Action action);
    void addAction(ControlEvents events, Action action);
    void removeAllTargets() { actions.clear(); }
    void sendActionsForControlEvents(ControlEvents events);
    // Ends a touch in progress with TouchCancel (a gesture took it, the button went away).
    void cancelTracking();
    [[nodiscard]] bool isTracking() const { return tracking; }

    [[nodiscard]] Size sizeThatFits(Size size) const override;

    // Named by its title, else by its picture's name; activating it is a tap.
    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::Button; }
    [[nodiscard]] QString accessibilityLabel() const override;
    bool accessibilityActivate() override;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Entry {
        ControlEvents events;
        QPointer<QObject> target;
        bool targeted;
        Action action;
    };
    template <typename T>
    [[nodiscard]] T lookup(const QMap<unsigned, T>& values, unsigned state, T fallback) const;
    void refresh();
    void setHighlighted(bool on);
    [[nodiscard]] Size titleSizeIn(Size room) const;

    Label* label = nullptr;
    ImageView* picture = nullptr;
    QMap<unsigned, QString> titles;
    QMap<unsigned, QColor> titleColors;
    QMap<unsigned, Image> images;
    QMap<unsigned, Image> backgrounds;
    EdgeInsets contentInsets, imageInsets, titleInsets;
    std::vector<Entry> actions;
    ContentAlignment horizontalAlignment = ContentAlignment::Center;
    bool adjustsImage = true;
    bool selected = false;
    bool highlighted = false;
    bool disabled = false;
    bool tracking = false;
    SemanticContentAttribute semantic = SemanticContentAttribute::Unspecified;
};

} // namespace kit
