#pragma once
#include "kit/text/Font.h"
#include "kit/core/Range.h"
#include "kit/ui/View.h"

#include <QPoint>
#include <functional>
#include <vector>

class QMenu;
class QTextEdit;
class QPainter;

namespace kit {

class TextView;
struct TextChange;

// What a text view asks and tells its owner. Every user edit — typing, paste, cut, delete,
// return, drop, input method — is offered to shouldChangeTextInRange first (the return key as
// "\n"), while the old text is still shown; a refused edit leaves text and selection unchanged.
// textViewDidChange follows user edits only, never setText.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool shouldChangeTextInRange(TextView* view, Range range, const QString& text);
    virtual void textViewDidChange(TextView* view);
    virtual void textViewDidChangeSelection(TextView* view);
    virtual void textViewDidBeginEditing(TextView* view);
    virtual void textViewDidEndEditing(TextView* view);
};

// A multi-line text input on a QTextEdit. Text is plain. Platform defaults: container inset 8
// top and bottom, line-fragment padding 5, editable and selectable, no scroll indicators.
// A user edit also posts textDidChangeNotification (object: the view) after the delegate.
// Taking focus posts the keyboard notifications (see Keyboard).
class TextView : public View {
    Q_OBJECT
public:
    static inline const QString textDidChangeNotification = QStringLiteral("TextViewTextDidChangeNotification");
    enum class ReturnKeyType { Default, Send, Done };
    // The commands of the edit menu (the context menu of the text).
    enum class EditAction { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

    explicit TextView(View* parent = nullptr);
    explicit TextView(const Rect& frame, View* parent = nullptr);
    ~TextView() override;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] Font font() const { return textFont; }
    void setFont(const Font& font);
    [[nodiscard]] QColor textColor() const { return color; }
    void setTextColor(const QColor& color);

    void setDelegate(TextViewDelegate* delegate) { viewDelegate = delegate; }
    [[nodiscard]] TextViewDelegate* delegate() const { return viewDelegate; }

    [[nodiscard]] bool isEditable() const { return editable; }
    void setEditable(bool editable);
    [[nodiscard]] bool isSelectable() const { return selectable; }
    void setSelectable(bool selectable);
    // Only the key's label on the phone; here the return key always asks the delegate with "\n".
    void setReturnKeyType(ReturnKeyType type) { returnKey = type; }
    [[nodiscard]] ReturnKeyType returnKeyType() const { return returnKey; }

    // Off: the text never scrolls inside the view (wheel and drags go to what holds it); the
    // owner sizes the view to its text.
    [[nodiscard]] bool isScrollEnabled() const { return scrollEnabled; }
    void setScrollEnabled(bool enabled) { scrollEnabled = enabled; }

    void setTextContainerInset(const EdgeInsets& inset);
    [[nodiscard]] EdgeInsets textContainerInset() const { return containerInset; }
    void setLineFragmentPadding(double padding);
    [[nodiscard]] double lineFragmentPadding() const { return padding; }

    [[nodiscard]] Range selectedRange() const;
    void setSelectedRange(Range range);
    void scrollRangeToVisible(Range range);
    // Current scroll offset of the text (0 while it fits).
    [[nodiscard]] double contentOffsetY() const;

    bool becomeFirstResponder();
    bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;

    // Keeps `size.width` and returns the height the whole text needs at that width, insets
    // included; not limited by `size.height`.
    [[nodiscard]] Size sizeThatFits(Size size) const override;

    // The editing widget, for tests that type into it. Assistive technology reads the text there,
    // with placeholder() as its description.
    [[nodiscard]] QWidget* inputWidget() const;
    // The hint a subclass draws while the text is empty; none here.
    [[nodiscard]] virtual QString placeholder() const { return {}; }

    // Whether the edit menu may offer the command (and its key may run it). By default every
    // command the text input offers in its state; subclasses narrow the menu.
    [[nodiscard]] virtual bool canPerformAction(EditAction action) const;
    // The menu's Copy and the copy key: the selected text to the pasteboard.
    virtual void copy();
    // The commands the edit menu offers now, in menu order (enabled ones only).
    [[nodiscard]] std::vector<EditAction> editMenuActions() const;

protected:
    // Paints over the background, under the text (a subclass's hint text).
    virtual void drawRect(QPainter& painter, const Rect& rect);
    void paintEvent(QPaintEvent* event) override;
    void layoutSubviews() override;

private:
    friend class TextViewEditor;
    bool deliverUserEvent(QEvent* event, const std::function<bool()>& deliver);
    // The standard menu of the input, less the commands canPerformAction refuses; Copy runs copy().
    [[nodiscard]] QMenu* makeEditMenu(QPoint at) const;
    void offerUserChange(const TextChange& change, const QString& before, qsizetype anchor, qsizetype caret);
    void applyFormat();
    void selectionMoved();
    void replace(Range range, const QString& text);

    QTextEdit* editor = nullptr;
    TextViewDelegate* viewDelegate = nullptr;
    Font textFont = Font::systemFont(12);
    QColor color = Qt::black;
    EdgeInsets containerInset{8, 0, 8, 0};
    double padding = 5;
    ReturnKeyType returnKey = ReturnKeyType::Default;
    bool editable = true;
    bool selectable = true;
    bool guarding = false;
    bool scrollEnabled = true;
};

} // namespace kit
