/*
 * Connects kit views to Qt's accessibility layer. A factory is registered once with QAccessible
 * and wraps any View in a ViewInterface. That interface takes its role from roleOf and its name
 * from accessibilityLabel. For buttons and tabs it hides their children, reports them disabled
 * when this view or any superview takes no touches, and adds a press action that calls
 * accessibilityActivate. shownTexts is separate from the factory: it walks a view tree and joins
 * its visible label and button texts into one name.
 */
#include "kit/ui/ViewAccessible.h"

#include "kit/ui/Button.h"
#include "kit/ui/View.h"

#include <QAccessibleWidget>
#include <functional>

namespace kit {

namespace {

// A top-level widget always reports Window, whatever role the view declares; a Container falls
// through to the generic Client role.
QAccessible::Role roleOf(const View* view)
{
    if (view->isWindow())
        return QAccessible::Window;
    switch (view->accessibilityRole()) {
    case AccessibilityRole::StaticText: return QAccessible::StaticText;
    case AccessibilityRole::Button: return QAccessible::Button;
    case AccessibilityRole::Tab: return QAccessible::PageTab;
    case AccessibilityRole::TabList: return QAccessible::PageTabList;
    case AccessibilityRole::List: return QAccessible::List;
    case AccessibilityRole::ListItem: return QAccessible::ListItem;
    case AccessibilityRole::Container: break;
    }
    return QAccessible::Client;
}

// Buttons and tabs are the only roles treated as one element with a press action.
bool activates(AccessibilityRole role) { return role == AccessibilityRole::Button || role == AccessibilityRole::Tab; }

class ViewInterface final : public QAccessibleWidget {
public:
    explicit ViewInterface(View* view)
        : QAccessibleWidget(view, roleOf(view))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return view()->accessibilityLabel();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Only tabs are marked selectable, and their selected state comes from
        // isAccessibilitySelected.
        if (view()->accessibilityRole() == AccessibilityRole::Tab) {
            s.selectable = true;
            s.selected = view()->isAccessibilitySelected();
        }
        // A button or tab that takes no touches is as good as disabled to a person.
        if (activates(view()->accessibilityRole()))
            for (const View* v = view(); v; v = v->superview())
                if (!v->isUserInteractionEnabled())
                    s.disabled = true;
        return s;
    }

    // A button or tab is one element: its title label is its name, not a child of its own.
    int childCount() const override { return activates(view()->accessibilityRole()) ? 0 : QAccessibleWidget::childCount(); }
    // Agrees with childCount: an element reporting no children must also give no child for any
    // index.
    QAccessibleInterface* child(int index) const override
    {
        return activates(view()->accessibilityRole()) ? nullptr : QAccessibleWidget::child(index);
    }
    // -1 is the "not a child" answer for a button or tab, matching its childCount of zero.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return activates(view()->accessibilityRole()) ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override
    {
        // The press action is put ahead of whatever actions the base class lists.
        QStringList names = QAccessibleWidget::actionNames();
        if (activates(view()->accessibilityRole()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        // Press is handled here only for a button or tab; any other name, or press on another
        // role, goes to the base class.
        if (name == pressAction() && activates(view()->accessibilityRole()))
            view()->accessibilityActivate();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because viewInterface builds this interface only around objects that
    // qobject_cast confirms are Views.
    [[nodiscard]] View* view() const { return static_cast<View*>(widget()); }
};

// Qt asks every installed factory about objects of any library, some built without type
// information (the web engine's), which the undefined-behaviour sanitizer cannot vet.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QAccessibleInterface* viewInterface(const QString&, QObject* object)
{
    // Non-widgets are turned away before qobject_cast is reached.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* view = qobject_cast<View*>(object))
        return new ViewInterface(view);
    return nullptr;
}

} // namespace

// Visits subviews back to front and skips hidden ones. A static-text view or a titled button adds
// its text, and its own subviews are not visited. Any other view is descended into. For a row
// holding labels "Inbox" and "3 new", the result is "Inbox, 3 new". A tree with nothing shown
// gives an empty string.
QString ViewAccessible::shownTexts(const View* root)
{
    QStringList texts;
    const std::function<void(const View*)> collect = [&](const View* view) {
        for (const View* sub : view->subviews()) {
            if (sub->isViewHidden())
                continue;
            if (sub->accessibilityRole() == AccessibilityRole::StaticText) {
                if (const QString text = sub->accessibilityLabel(); !text.isEmpty())
                    texts << text;
            } else if (const auto* button = qobject_cast<const Button*>(sub)) {
                // Titled buttons only: a bare icon's picture name says nothing about the row.
                if (const QString title = button->currentTitle(); !title.isEmpty())
                    texts << title;
            } else {
                collect(sub);
            }
        }
    };
    collect(root);
    return texts.join(QStringLiteral(", "));
}

void ViewAccessible::install()
{
    // The function-local static runs installFactory only on the first call; every later install
    // does nothing.
    static const bool installed = [] {
        QAccessible::installFactory(viewInterface);
        return true;
    }();
    (void)installed;
}

} // namespace kit
