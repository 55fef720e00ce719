#pragma once
#include "kit/ui/TextView.h"

// A text view that draws a hint while it holds no text. The hint is redrawn after each user
// edit (textchange); text set in code shows or hides it only at the next redraw.
class QVTextView : public kit::TextView {
    Q_OBJECT
public:
    explicit QVTextView(kit::View* parent = nullptr);
    explicit QVTextView(const kit::Rect& frame, kit::View* parent = nullptr);
    ~QVTextView() override;

    [[nodiscard]] QColor color() const { return textColorValue; }
    void setColor(const QColor& color) { textColorValue = color; }
    [[nodiscard]] QString placeholder() const override { return placeholderText; }
    void setPlaceholder(const QString& placeholder) { placeholderText = placeholder; }
    [[nodiscard]] QColor placeholderColor() const { return placeholderColorValue; }
    void setPlaceholderColor(const QColor& color) { placeholderColorValue = color; }

    void textchange();

protected:
    void drawRect(QPainter& painter, const kit::Rect& rect) override;

private:
    QColor textColorValue;
    QString placeholderText;
    QColor placeholderColorValue;
};
