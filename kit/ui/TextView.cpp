/*
 * Wraps a QTextEdit as a multi-line text view whose user edits are each offered to the delegate
 * before they stay. TextViewEditor routes its events and viewport events through deliverUserEvent,
 * which lets the editor apply an edit while guarding is set, reads the result, puts the old text
 * back, and hands the change to offerUserChange to ask shouldChangeTextInRange and reapply it with
 * the editor's resulting anchor and caret. The same guarding flag keeps programmatic changes such
 * as setText from reaching the delegate. applyFormat pushes font, colour, insets and a fixed line
 * height into the document and runs again whenever any of them changes.
 */
#include "kit/ui/TextView.h"

#include "kit/ui/Application.h"
#include "kit/text/FontWarmUp.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/TextChange.h"
#include "kit/ui/Pasteboard.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <memory>
#include <optional>
#include <QHash>

namespace kit {

// The default delegate allows every change; its other callbacks do nothing.
bool TextViewDelegate::shouldChangeTextInRange(TextView*, Range, const QString&) { return true; }
void TextViewDelegate::textViewDidChange(TextView*) {}
void TextViewDelegate::textViewDidChangeSelection(TextView*) {}
void TextViewDelegate::textViewDidBeginEditing(TextView*) {}
void TextViewDelegate::textViewDidEndEditing(TextView*) {}

namespace {
// Lines as tall as Font lays them out, not the drawn family's own (taller) line height.
void fixLineHeight(QTextDocument* document, const Font& font)
{
    // FixedHeight makes every line exactly font.lineHeight() tall whatever glyphs it holds.
    // Merging over a whole-document selection reaches only the blocks that exist now, which is why
    // replace runs this again after each edit.
    QTextBlockFormat format;
    format.setLineHeight(font.lineHeight(), QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}
} // namespace

class TextViewEditor final : public QTextEdit {
public:
    explicit TextViewEditor(TextView* owner)
        : QTextEdit(owner), owner(owner)
    {
        setProperty("kitTextInput", true);
    }

    // From here on a plain editor: the view is being destroyed around it.
    void detach()
    {
        disconnect(this, nullptr, owner, nullptr);
        owner = nullptr;
    }

protected:
    // Any FocusIn or FocusOut is reported to the delegate, whatever its reason, before the event
    // goes on through deliverUserEvent.
    bool event(QEvent* e) override
    {
        if (!owner)
            return QTextEdit::event(e);
        if (e->type() == QEvent::FocusIn && owner->viewDelegate)
            owner->viewDelegate->textViewDidBeginEditing(owner);
        if (e->type() == QEvent::FocusOut && owner->viewDelegate)
            owner->viewDelegate->textViewDidEndEditing(owner);
        return owner->deliverUserEvent(e, [&] { return QTextEdit::event(e); });
    }
    bool viewportEvent(QEvent* e) override
    {
        if (!owner)
            return QTextEdit::viewportEvent(e);
        // With scrolling off a wheel event is left unhandled, so it can travel on to the parent
        // widgets instead of scrolling the editor.
        if (e->type() == QEvent::Wheel && !owner->scrollEnabled) {
            e->ignore();
            return false;
        }
        return owner->deliverUserEvent(e, [&] { return QTextEdit::viewportEvent(e); });
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // The copy shortcut is taken here so copied text goes through TextView::copy and the
        // Pasteboard; the key is accepted even when canPerformAction refuses, so the editor never
        // copies on its own.
        if (owner && e->matches(QKeySequence::Copy)) {
            e->accept();
            if (owner->canPerformAction(TextView::EditAction::Copy))
                owner->copy();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (!owner)
            return;
        // The unique_ptr deletes the menu after exec returns; a menu left with no actions is not
        // shown.
        const std::unique_ptr<QMenu> menu(owner->makeEditMenu(e->pos()));
        if (!menu->isEmpty())
            menu->exec(e->globalPos());
    }

private:
    TextView* owner;
};

TextView::TextView(View* parent)
    : View(parent)
{
    (void)Application::shared(); // watches focus for the keyboard notifications
    // Has to run before the editor is created, since the editor lays out its empty text in its
    // constructor.
    FontWarmUp::beforeFirstFont(); // the editor lays out its empty text at once
    editor = new TextViewEditor(this);
    editor->setFrameShape(QFrame::NoFrame);
    // Focus comes from a tap or from code, never from the window opening (no caret on the phone).
    editor->setFocusPolicy(Qt::ClickFocus);
    // Scroll bars are hidden but keep their values, which scrollRangeToVisible and contentOffsetY
    // read and move.
    editor->setAcceptRichText(false);
    editor->setUndoRedoEnabled(false);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->viewport()->setAutoFillBackground(false);
    editor->setAutoFillBackground(false);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Caret and selection moves reach selectionMoved, which stays silent while guarding is set.
    connect(editor, &QTextEdit::cursorPositionChanged, this, &TextView::selectionMoved);
    connect(editor, &QTextEdit::selectionChanged, this, &TextView::selectionMoved);
    applyFormat();
}

TextView::TextView(const Rect& frame, View* parent)
    : TextView(parent)
{
    setFrame(frame);
}

// The editor outlives this part of the view (QWidget deletes children later) and still gets
// events as it is hidden and loses focus; none of them may reach the view or its delegate.
TextView::~TextView() { static_cast<TextViewEditor*>(editor)->detach(); }

QString TextView::text() const { return editor->toPlainText(); }

void TextView::setText(const QString& text)
{
    // Restoring the previous value instead of false keeps guarding on when setText runs inside a
    // delegate callback made from offerUserChange.
    const bool was = guarding;
    guarding = true; // not a user edit: no delegate calls
    const QString current = editor->toPlainText();
    // Example: shown "Hel", new "Hello" inserts only "lo" at the end. An empty current text, a
    // shorter text or one that does not extend it goes through setPlainText and applyFormat, which
    // redo the formats.
    if (!current.isEmpty() && text.size() > current.size() && text.startsWith(current)) {
        // A text that grows at its end (an answer typed out) keeps the laid-out lines: only the
        // new end is laid out, with the formats of the text before it.
        QTextCursor cursor(editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text.mid(current.size()));
        // Leaves the caret at position 0 with no selection.
        editor->setTextCursor(QTextCursor(editor->document())); // at the start, as a new text
    } else {
        editor->setPlainText(text);
        applyFormat();
    }
    guarding = was;
}

void TextView::setFont(const Font& font)
{
    textFont = font;
    applyFormat();
    update();
}

void TextView::setTextColor(const QColor& textColor)
{
    color = textColor;
    applyFormat();
}

void TextView::applyFormat()
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, color);
    editor->setPalette(palette);
    editor->setFont(textFont.toQt());
    // The document's default font drives layout and is copied into sizeThatFits' clone, so it must
    // match the widget font.
    editor->document()->setDefaultFont(textFont.toQt());
    // Insets become root-frame margins, with the line padding added on the left and right only:
    // left inset 8 and padding 5 give a left margin of 13.
    QTextFrameFormat format = editor->document()->rootFrame()->frameFormat();
    format.setTopMargin(containerInset.top);
    format.setBottomMargin(containerInset.bottom);
    format.setLeftMargin(containerInset.left + padding);
    format.setRightMargin(containerInset.right + padding);
    editor->document()->rootFrame()->setFrameFormat(format);
    fixLineHeight(editor->document(), textFont);
}

// setSelectable is run again so the interaction flags follow the new editable state; editable wins
// over selectable.
void TextView::setEditable(bool on)
{
    editable = on;
    editor->setReadOnly(!on);
    setSelectable(selectable);
}

void TextView::setSelectable(bool on)
{
    selectable = on;
    Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
    if (editable)
        flags = Qt::TextEditorInteraction;
    else if (on)
        flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    editor->setTextInteractionFlags(flags);
}

void TextView::setTextContainerInset(const EdgeInsets& inset)
{
    containerInset = inset;
    applyFormat();
}

void TextView::setLineFragmentPadding(double value)
{
    padding = value;
    applyFormat();
}

Range TextView::selectedRange() const
{
    const QTextCursor cursor = editor->textCursor();
    // selectionStart and selectionEnd are ordered, so the location is the lower end whichever way
    // the selection was dragged; no selection gives length 0 at the caret.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::setSelectedRange(Range range)
{
    // In a 5-character text, {3, 10} selects 3 to 5 and a location of -2 starts at 0; the end is
    // never placed before the start.
    const qsizetype size = text().size();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, size);
    QTextCursor cursor(editor->document());
    cursor.setPosition(int(start));
    cursor.setPosition(int(std::clamp<qsizetype>(range.end(), start, size)), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

void TextView::scrollRangeToVisible(Range range)
{
    QTextCursor cursor(editor->document());
    // Only the range's end is brought into view.
    cursor.setPosition(int(std::clamp<qsizetype>(range.end(), 0, text().size())));
    const QRect at = editor->cursorRect(cursor);
    QScrollBar* bar = editor->verticalScrollBar();
    const int bottom = at.bottom() + int(containerInset.bottom);
    // Example: viewport 200 tall, caret bottom 192, bottom inset 8 gives 200, no scroll; caret
    // bottom 210 gives 218 and the bar moves down 18. A caret above the top inset scrolls up by
    // the difference.
    if (bottom > editor->viewport()->height())
        bar->setValue(bar->value() + bottom - editor->viewport()->height());
    else if (at.top() - containerInset.top < 0)
        bar->setValue(bar->value() + at.top() - int(containerInset.top));
}

double TextView::contentOffsetY() const { return editor->verticalScrollBar()->value(); }

bool TextView::becomeFirstResponder()
{
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (isFirstResponder())
        editor->clearFocus();
    return true;
}

bool TextView::isFirstResponder() const { return editor->hasFocus(); }

Size TextView::sizeThatFits(Size size) const
{
    // At the width the text is laid out for already, its own layout answers.
    QTextDocument* live = editor->document();
    // An exact match only; any other width is measured on a clone so the live layout and its
    // scroll position stay as they are.
    if (live->textWidth() == size.width)
        return {size.width, live->size().height()};
    const std::unique_ptr<QTextDocument> copy(live->clone());
    copy->setDefaultFont(textFont.toQt());
    copy->setTextWidth(size.width);
    return {size.width, copy->size().height()};
}

QWidget* TextView::inputWidget() const { return editor; }

namespace {
// The standard menu names its commands.
std::optional<TextView::EditAction> editActionNamed(const QString& name)
{
    using A = TextView::EditAction;
    // Built once; a name not listed gives nullopt, and makeEditMenu drops that action.
    static const QHash<QString, A> names{{QStringLiteral("edit-undo"), A::Undo},   {QStringLiteral("edit-redo"), A::Redo},
                                         {QStringLiteral("edit-cut"), A::Cut},     {QStringLiteral("edit-copy"), A::Copy},
                                         {QStringLiteral("edit-paste"), A::Paste}, {QStringLiteral("edit-delete"), A::Delete},
                                         {QStringLiteral("select-all"), A::SelectAll}};
    const auto found = names.constFind(name);
    return found == names.cend() ? std::nullopt : std::optional<A>(*found);
}
} // namespace

// Every action is allowed here.
bool TextView::canPerformAction(EditAction) const { return true; }

void TextView::copy()
{
    // An empty selection leaves the pasteboard as it was.
    const QString selected = editor->textCursor().selection().toPlainText();
    if (!selected.isEmpty())
        Pasteboard::general().setString(selected);
}

QMenu* TextView::makeEditMenu(QPoint at) const
{
    QMenu* menu = editor->createStandardContextMenu(at);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const auto kind = editActionNamed(action->objectName());
        // Unnamed and refused actions are removed; separators stay.
        if (!kind || !canPerformAction(*kind)) {
            menu->removeAction(action);
            continue;
        }
        if (*kind == EditAction::Copy) {
            // Copy's own connection is cut and replaced so the menu, like the shortcut, copies
            // through Pasteboard; const_cast is needed because the menu is built in a const
            // method.
            action->disconnect(SIGNAL(triggered(bool)));
            auto* self = const_cast<TextView*>(this);
            QObject::connect(action, &QAction::triggered, self, [self] { self->copy(); });
        }
    }
    return menu;
}

std::vector<TextView::EditAction> TextView::editMenuActions() const
{
    // The menu is built as at the caret's centre and deleted on return; only named, enabled
    // actions are listed.
    const std::unique_ptr<QMenu> menu(makeEditMenu(editor->cursorRect().center()));
    std::vector<EditAction> offered;
    for (QAction* action : menu->actions())
        if (const auto kind = editActionNamed(action->objectName()); kind && action->isEnabled())
            offered.push_back(*kind);
    return offered;
}

// Draws nothing; paintEvent calls it after View's painting, with the bounds.
void TextView::drawRect(QPainter&, const Rect&) {}

void TextView::paintEvent(QPaintEvent* event)
{
    // What is drawn as the hint is what a screen reader is told.
    if (const QString hint = placeholder(); editor->accessibleDescription() != hint)
        editor->setAccessibleDescription(hint);
    View::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawRect(painter, bounds());
}

// The editor covers the whole view; insets are kept as document margins, not as editor geometry.
void TextView::layoutSubviews() { editor->setGeometry(rect()); }

void TextView::selectionMoved()
{
    if (!guarding && viewDelegate)
        viewDelegate->textViewDidChangeSelection(this);
}

void TextView::replace(Range range, const QString& replacement)
{
    // Works on its own cursor, so the editor's caret is not moved; fixLineHeight follows because
    // inserted newlines create blocks without the fixed height.
    QTextCursor cursor(editor->document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    fixLineHeight(editor->document(), textFont);
}

bool TextView::deliverUserEvent(QEvent* event, const std::function<bool()>& deliver)
{
    // Programmatic changes, non-editable views and events that cannot edit pass straight through.
    if (guarding || !editable || !TextChange::mayEdit(event))
        return deliver();
    const QString before = text();
    const Range selectionBefore = selectedRange();
    // The return key is ours to insert: the editor would clear an empty line's line height
    // instead of breaking it.
    const auto* key = event->type() == QEvent::KeyPress ? static_cast<const QKeyEvent*>(event) : nullptr;
    // Return or Enter with no modifiers but Shift or keypad becomes a "\n" offered in place of the
    // selection. Example: selection {4, 2} is replaced by the newline and the caret lands at 5.
    if (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        event->accept();
        const qsizetype caret = selectionBefore.location + 1;
        offerUserChange({selectionBefore, QStringLiteral("\n")}, before, caret, caret);
        return true;
    }
    guarding = true;
    const bool result = deliver();
    const QString after = text();
    // Read after the editor's own edit so the reapplied edit ends with the same selection and
    // direction.
    const qsizetype anchorAfter = editor->textCursor().anchor();
    const qsizetype caretAfter = editor->textCursor().position();
    if (after == before) {
        guarding = false;
        if (selectedRange() != selectionBefore)
            selectionMoved();
        return result;
    }
    // Put the old text back, ask, and only then make the edit for real.
    const TextChange change = TextChange::between(before, after, selectionBefore.location, caretAfter);
    // Undoes the editor's edit: its inserted text fills change.text.size() characters at the range
    // start and is replaced by the original characters. Example: "abc" with "X" typed at 1 gives
    // "aXbc" and the change {1, 0} "X"; replacing {1, 1} with "" restores "abc". Guarding is still
    // set, so nothing is reported.
    replace({change.range.location, change.text.size()}, before.mid(change.range.location, change.range.length));
    setSelectedRange(selectionBefore);
    offerUserChange(change, before, anchorAfter, caretAfter);
    return result;
}

void TextView::offerUserChange(const TextChange& change, const QString& before, qsizetype anchor, qsizetype caret)
{
    // Held through the delegate's answer so edits and selection moves the delegate causes are
    // neither offered nor reported.
    guarding = true;
    QPointer<TextView> self(this);
    const bool allowed = !viewDelegate || viewDelegate->shouldChangeTextInRange(this, change.range, change.text);
    // The delegate may destroy the view; the QPointer is checked before any member is touched.
    if (!self)
        return;
    // A delegate that changed the text itself (a send that clears the input) has had its way.
    if (!allowed || text() != before) {
        // A refused edit, or a text the delegate changed, is left as it now stands.
        guarding = false;
        return;
    }
    replace(change.range, change.text);
    QTextCursor cursor(editor->document());
    // Anchor first, then caret with KeepAnchor, so a selection keeps its direction.
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(caret), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    // Guarding drops before the callbacks, which go out in this order, selection, then change,
    // then the notification, each only while the view still exists.
    guarding = false;
    if (viewDelegate)
        viewDelegate->textViewDidChangeSelection(this);
    if (!self)
        return;
    if (viewDelegate)
        viewDelegate->textViewDidChange(this);
    if (!self)
        return;
    NotificationCenter::defaultCenter().post(textDidChangeNotification, this);
}

} // namespace kit
