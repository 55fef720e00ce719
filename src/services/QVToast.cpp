/*
 * Shows transient overlays over the key window: a text toast that hides itself after one second,
 * and a busy spinner that stays until it is hidden. Both are recorded in one process-wide slot, a
 * QPointer that turns null once the overlay object is gone, so hideCurrentOverlay only ever acts
 * on the latest overlay.
 */
#include "services/QVToast.h"

#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Window.h"

#include <QPointer>

namespace {
constexpr double kToastSeconds = 1.0;

// The slot is a function-local static, so it is created on first use rather than during static
// initialization.
QPointer<kit::ProgressOverlay>& overlaySlot()
{
    static QPointer<kit::ProgressOverlay> overlay;
    return overlay;
}
} // namespace

kit::Window* currentKeyWindow()
{
    for (kit::Window* window : kit::Application::shared().windows())
        if (window->isKeyWindow())
            return window;
    return nullptr;
}

kit::ProgressOverlay* currentOverlay() { return overlaySlot(); }

void setCurrentOverlay(kit::ProgressOverlay* overlay) { overlaySlot() = overlay; }

void showToast(const QString& text)
{
    kit::Window* window = currentKeyWindow();
    if (!window)
        return;
    auto* overlay = new kit::ProgressOverlay(window);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->setAnimationType(kit::ProgressOverlay::Animation::ZoomOut);
    overlay->showAnimated(true);
    overlay->setMode(kit::ProgressOverlay::Mode::Text);
    overlay->label()->setText(text);
    overlay->label()->setNumberOfLines(0);
    // The hide is scheduled right after the text is set, with a delay of kToastSeconds. The text
    // stays up for that long and then animates out without any further call.
    overlay->hideAnimated(true, kToastSeconds);
    // An earlier toast still on screen hides on its own timer.
    setCurrentOverlay(overlay);
}

kit::ProgressOverlay* showBusyOverlay()
{
    kit::Window* window = currentKeyWindow();
    if (!window)
        return nullptr;
    auto* overlay = new kit::ProgressOverlay(window);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->setMode(kit::ProgressOverlay::Mode::Indeterminate);
    overlay->showAnimated(true);
    setCurrentOverlay(overlay);
    return overlay;
}

void hideCurrentOverlay()
{
    if (kit::ProgressOverlay* overlay = currentOverlay())
        overlay->hideAnimated(true);
}
