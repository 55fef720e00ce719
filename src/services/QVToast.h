#pragma once
#include <QString>

namespace kit {
class ProgressOverlay;
class Window;
} // namespace kit

// A text-only overlay over the key window for 1.0 s; nothing happens without a key window.
void showToast(const QString& text);
// The first window of the application's list that is key; null when none is.
[[nodiscard]] kit::Window* currentKeyWindow();
// The overlay shown last (a toast or a busy overlay); null once it has gone.
[[nodiscard]] kit::ProgressOverlay* currentOverlay();
void setCurrentOverlay(kit::ProgressOverlay* overlay);
// A busy overlay (spinning indicator) over the key window that takes every touch, put into the
// overlay slot in place of what it held; null without a key window.
kit::ProgressOverlay* showBusyOverlay();
// Hides, animated, whatever overlay the slot holds now.
void hideCurrentOverlay();
