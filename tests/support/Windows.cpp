/*
 * Builds a readable line for each visible top-level widget that no rule excuses, so a test can
 * assert the list is empty.
 */
#include "Windows.h"

#include "kit/ui/Window.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <algorithm>

QStringList strayWindows(std::initializer_list<const QWidget*> expected)
{
    QStringList stray;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden widgets, application windows, dialogs, pop-ups and the caller's listed widgets
        // are excused; every other one counts.
        if (!top->isVisible() || qobject_cast<kit::Window*>(top) || qobject_cast<QDialog*>(top)
            || top->windowType() == Qt::Popup || std::find(expected.begin(), expected.end(), top) != expected.end())
            continue;
        const QRect g = top->geometry();
        stray << QStringLiteral("%1 \"%2\" %3x%4 at %5,%6")
                     .arg(QString::fromLatin1(top->metaObject()->className()), top->objectName())
                     .arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
    }
    return stray;
}
