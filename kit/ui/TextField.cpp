#include "kit/ui/TextField.h"

#include "kit/ui/Application.h"
#include "kit/core/TextChange.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <limits>
#include <QPainter>

namespace kit {

bool TextFieldDelegate::shouldChangeCharactersInRange(TextField*, Range, const QString&) { return true; }
void TextFieldDelegate::textFieldDidChangeSelection(TextField*) {}
void TextFieldDelegate::textFieldDidBeginEditing(TextField*) {}
void TextFieldDelegate::textFieldDidEndEditing(TextField*) {}
bool TextFieldDelegate::textFieldShouldReturn(TextField*) { return true; }

namespace {
// QLineEdit keeps its text this far from its edges; the editor sticks out by as much so the
// text starts at the field's left edge, as on the phone.
constexpr int kLineEditMargin = 2;

bool isReturnKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

class TextFieldEditor final : public QLineEdit {
public:
    explicit TextFieldEditor(TextField* owner)
        : QLineEdit(owner), owner(owner)
    {
        setProperty("kitTextInput", true);
    }

    // From here on a plain editor: the field is being destroyed around it.
    void detach()
    {
        disconnect(this, nullptr, owner, nullptr);
        owner = nullptr;
    }

protected:
    bool event(QEvent* e) override
    {
        if (!owner)
            return QLineEdit::event(e);
        TextFieldDelegate* delegate = owner->fieldDelegate;
        const auto type = e->type();
        // A context menu opening is no end of editing.
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && delegate
            && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
            if (type == QEvent::FocusIn)
                delegate->textFieldDidBeginEditing(owner);
            else
                delegate->textFieldDidEndEditing(owner);
        }
        if (isReturnKey(e)) {
            if (delegate)
                delegate->textFieldShouldReturn(owner);
            e->accept();
            return true;
        }
        if (type == QEvent::InputMethod) {
            owner->composing = !static_cast<QInputMethodEvent*>(e)->preeditString().isEmpty();
            owner->update();
        }
        return owner->deliverUserEvent(e, [&] { return QLineEdit::event(e); });
    }

private:
    TextField* owner;
};

TextField::TextField(View* parent)
    : View(parent)
{
    (void)Application::shared(); // watches focus for the keyboard notifications
    editor = new TextFieldEditor(this);
    editor->setFrame(false);
    editor->setAutoFillBackground(false);
    // A line edit cuts what it is given at 32,767 characters unless told otherwise; a field keeps all.
    editor->setMaxLength(std::numeric_limits<int>::max());
    // Focus comes from a tap or from code, never from the window opening.
    editor->setFocusPolicy(Qt::ClickFocus);
    connect(editor, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(editor, &QLineEdit::cursorPositionChanged, this, &TextField::selectionMoved);
    connect(editor, &QLineEdit::selectionChanged, this, &TextField::selectionMoved);
    applyFormat();
}

TextField::TextField(const Rect& frame, View* parent)
    : TextField(parent)
{
    setFrame(frame);
}

// The editor outlives this part of the field (QWidget deletes children later) and still gets
// events as it is hidden and loses focus; none of them may reach the field or its delegate.
TextField::~TextField() { static_cast<TextFieldEditor*>(editor)->detach(); }

QString TextField::text() const { return editor->text(); }

void TextField::setText(const QString& text)
{
    setEditorText(text, {text.size(), 0});
}

void TextField::setEditorText(const QString& text, Range selection)
{
    const bool was = guarding;
    guarding = true; // not a user edit: no delegate calls
    editor->setText(text);
    setSelectedRange(selection);
    guarding = was;
}

void TextField::setFont(const Font& font)
{
    textFont = font;
    applyFormat();
}

void TextField::setTextColor(const QColor& textColor)
{
    color = textColor;
    applyFormat();
}

void TextField::setPlaceholder(const QString& placeholder)
{
    placeholderText = placeholder;
    editor->setAccessibleDescription(placeholder);
    update();
}

void TextField::setPlaceholderColor(const QColor& placeholderColorValue)
{
    placeholderColor = placeholderColorValue;
    update();
}

void TextField::setPlaceholderFont(const Font& font)
{
    placeholderFont = font;
    update();
}

void TextField::applyFormat()
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, color);
    editor->setPalette(palette);
    editor->setFont(textFont.toQt());
    update();
}

Range TextField::selectedRange() const
{
    if (editor->hasSelectedText())
        return {editor->selectionStart(), editor->selectionLength()};
    return {editor->cursorPosition(), 0};
}

void TextField::setSelectedRange(Range range)
{
    const qsizetype size = text().size();
    const auto start = std::clamp<qsizetype>(range.location, 0, size);
    const auto end = std::clamp<qsizetype>(range.end(), start, size);
    if (end > start)
        editor->setSelection(int(start), int(end - start));
    else
        editor->setCursorPosition(int(start));
}

bool TextField::becomeFirstResponder()
{
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TextField::resignFirstResponder()
{
    if (isFirstResponder())
        editor->clearFocus();
    return true;
}

bool TextField::isFirstResponder() const { return editor->hasFocus(); }

QWidget* TextField::inputWidget() const { return editor; }

void TextField::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    if (placeholderText.isEmpty() || !text().isEmpty() || composing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Rect b = bounds();
    const double inset = leftInset();
    placeholderFont.value_or(textFont).drawText(painter, placeholderText, {b.x + inset, b.y, b.width - inset, b.height},
                                                Qt::AlignLeft, 1, placeholderColor);
}

double TextField::leftInset() const
{
    return left && leftMode == ViewMode::Always ? left->frame().width : 0;
}

void TextField::setLeftView(View* view)
{
    if (left && left != view)
        left->deleteLater();
    left = view;
    if (view)
        addSubview(view);
    setLeftViewMode(leftMode);
}

void TextField::setLeftViewMode(ViewMode mode)
{
    leftMode = mode;
    if (left)
        left->setViewHidden(mode != ViewMode::Always);
    setNeedsLayout();
    update();
}

void TextField::layoutSubviews()
{
    const int inset = int(leftInset());
    if (left)
        left->setFrame({0, 0, left->frame().width, frame().height});
    editor->setGeometry(rect().adjusted(inset - kLineEditMargin, 0, kLineEditMargin, 0));
}

void TextField::selectionMoved()
{
    if (!guarding && fieldDelegate)
        fieldDelegate->textFieldDidChangeSelection(this);
}

bool TextField::deliverUserEvent(QEvent* event, const std::function<bool()>& deliver)
{
    if (guarding || !TextChange::mayEdit(event) || editor->isReadOnly())
        return deliver();
    const QString before = text();
    const Range selectionBefore = selectedRange();
    guarding = true;
    const bool result = deliver();
    const QString after = text();
    const Range selectionAfter = selectedRange();
    if (after == before) {
        guarding = false;
        if (selectionAfter != selectionBefore)
            selectionMoved();
        return result;
    }
    // Put the old text back, ask, and only then make the edit for real.
    const TextChange change = TextChange::between(before, after, selectionBefore.location, editor->cursorPosition());
    setEditorText(before, selectionBefore);
    QPointer<TextField> self(this);
    const bool allowed = !fieldDelegate || fieldDelegate->shouldChangeCharactersInRange(this, change.range, change.text);
    if (!self)
        return true;
    // A delegate that changed the text itself has had its way.
    if (!allowed || text() != before) {
        guarding = false;
        return result;
    }
    setEditorText(after, selectionAfter);
    guarding = false;
    selectionMoved();
    return result;
}

} // namespace kit
