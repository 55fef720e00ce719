#pragma once
#include "kit/ui/AttributedString.h"
#include "kit/text/Font.h"
#include "kit/ui/View.h"

class QPainter;

namespace kit {

// A read-only text: setText, setFont(Font::systemFont(18)), setTextColor, setTextAlignment
// (Qt::AlignLeft / AlignHCenter / AlignRight; the text block is always centred vertically),
// setNumberOfLines (1 by default, 0 = as many as the text needs; a cut text ends in "…").
// sizeThatFits measures the text with the font at the given width.
// Like the platform's label it takes no touches by default (they go to the view under it).
class Label : public View {
    Q_OBJECT
public:
    explicit Label(View* parent = nullptr);
    explicit Label(const Rect& frame, View* parent = nullptr);

    [[nodiscard]] QString text() const { return content; }
    void setText(const QString& text);
    // Text with runs of their own font and colour; setText clears it. Drawn wrapped at the
    // label's width (as with numberOfLines 0), the block centred vertically.
    [[nodiscard]] const AttributedString& attributedText() const { return attributed; }
    void setAttributedText(const AttributedString& text);
    [[nodiscard]] Font font() const { return textFont; }
    void setFont(const Font& font);
    [[nodiscard]] QColor textColor() const { return color; }
    void setTextColor(const QColor& color);
    [[nodiscard]] Qt::Alignment textAlignment() const { return alignment; }
    void setTextAlignment(Qt::Alignment alignment);
    [[nodiscard]] int numberOfLines() const { return lines; }
    void setNumberOfLines(int lines);

    [[nodiscard]] Size sizeThatFits(Size size) const override;

    [[nodiscard]] AccessibilityRole accessibilityRole() const override { return AccessibilityRole::StaticText; }
    [[nodiscard]] QString accessibilityLabel() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawAttributed(QPainter& painter) const;

    QString content;
    AttributedString attributed;
    Font textFont = Font::systemFont(17);
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    int lines = 1;
};

} // namespace kit
