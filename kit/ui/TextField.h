#pragma once
#include "kit/text/Font.h"
#include "kit/core/Range.h"
#include "kit/ui/View.h"

#include <functional>
#include <optional>

class QLineEdit;

namespace kit {

class TextField;

// What a text field asks and tells its owner. Every user edit — typing, paste, cut, delete,
// drop, input method — is offered to shouldChangeCharactersInRange first, while the old text is
// still shown; a refused edit leaves text and selection unchanged. The return key inserts
// nothing: it asks textFieldShouldReturn. textFieldDidChangeSelection follows user edits and
// caret moves, never setText.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldChangeCharactersInRange(TextField* field, Range range, const QString& text);
    virtual void textFieldDidChangeSelection(TextField* field);
    virtual void textFieldDidBeginEditing(TextField* field);
    virtual void textFieldDidEndEditing(TextField* field);
    virtual bool textFieldShouldReturn(TextField* field);
};

// A single-line text input on a QLineEdit, with the platform's looks: no border, the text from
// the left edge and centred vertically, system font 17, black text. The placeholder is drawn
// while the field holds no text, in its own colour (light grey by default) and font (the field's
// unless set), like the platform's attributed placeholder.
// Taking focus posts the keyboard notifications (see Keyboard).
class TextField : public View {
    Q_OBJECT
public:
    explicit TextField(View* parent = nullptr);
    explicit TextField(const Rect& frame, View* parent = nullptr);
    ~TextField() override;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] Font font() const { return textFont; }
    void setFont(const Font& font);
    [[nodiscard]] QColor textColor() const { return color; }
    void setTextColor(const QColor& color);

    [[nodiscard]] QString placeholder() const { return placeholderText; }
    void setPlaceholder(const QString& placeholder);
    void setPlaceholderColor(const QColor& color);
    void setPlaceholderFont(const Font& font);

    // A view at the left edge (the field owns it), shown per the mode; while shown the text and
    // the placeholder start after its width.
    enum class ViewMode { Never, Always };
    void setLeftView(View* view);
    [[nodiscard]] View* leftView() const { return left; }
    void setLeftViewMode(ViewMode mode);

    void setDelegate(TextFieldDelegate* delegate) { fieldDelegate = delegate; }
    [[nodiscard]] TextFieldDelegate* delegate() const { return fieldDelegate; }

    [[nodiscard]] Range selectedRange() const;
    void setSelectedRange(Range range);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;

    // The editing widget, for tests that type into it.
    [[nodiscard]] QWidget* inputWidget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void layoutSubviews() override;

private:
    friend class TextFieldEditor;
    bool deliverUserEvent(QEvent* event, const std::function<bool()>& deliver);
    void applyFormat();
    void selectionMoved();
    void setEditorText(const QString& text, Range selection);

    [[nodiscard]] double leftInset() const;

    QLineEdit* editor = nullptr;
    QPointer<View> left;
    ViewMode leftMode = ViewMode::Never;
    TextFieldDelegate* fieldDelegate = nullptr;
    Font textFont = Font::systemFont(17);
    QColor color = Qt::black;
    QString placeholderText;
    QColor placeholderColor = QColor(60, 60, 67, 77);
    std::optional<Font> placeholderFont;
    bool composing = false; // an input method's uncommitted text is showing
    bool guarding = false;
};

} // namespace kit
