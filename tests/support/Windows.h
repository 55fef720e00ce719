#pragma once
#include <QStringList>

#include <initializer_list>

class QWidget;

// The windows a person sees: every visible top-level widget other than the application's
// windows (kit::Window), pop-up menus and dialogs, and the ones a test presents on purpose.
// Anything listed is a view that never found its parent and showed up as a window of its own.
[[nodiscard]] QStringList strayWindows(std::initializer_list<const QWidget*> expected = {});
