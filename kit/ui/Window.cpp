/*
 * Makes the top-level window exactly the size of the current screen profile and registers it with
 * the application for as long as it exists. It also swaps the window's root controller. One
 * process-wide installer, set through setRootInstaller, places each new root's view into the
 * window; with none set, setRootViewController only changes ownership and deletes the old root.
 */
#include "kit/ui/Window.h"

#include "kit/ui/Application.h"
#include "kit/core/ScreenProfile.h"
#include "kit/ui/ViewController.h"

#include <QCoreApplication>
#include <QPixmap>

namespace kit {

namespace {
Window::RootInstaller& installer()
{
    // A function-local static, so it is ready on first use no matter which file asks first; null
    // until an installer is set.
    static Window::RootInstaller current = nullptr;
    return current;
}
} // namespace

Window::Window()
{
    const auto& profile = ScreenProfile::current();
    setFrame({0, 0, profile.width, profile.height});
    setFixedSize(frame().toPixels().size());
    setBackgroundColor(Qt::black);
    Application::shared().addWindow(this);
}

Window::~Window() { Application::shared().removeWindow(this); }

ViewController* Window::rootViewController() const { return root.data(); }

void Window::setRootViewController(ViewController* controller)
{
    // The old root is kept so the installer can take its view out, and it is deleted only after
    // the installer has run. Setting the same controller again deletes nothing.
    QPointer<ViewController> previous = root;
    root = controller;
    if (controller)
        controller->setParent(this);
    if (installer())
        installer()(this, previous, controller);
    if (previous && previous != controller)
        previous->deleteLater();
}

void Window::setRootInstaller(RootInstaller install) { installer() = install; }

void Window::makeKeyAndVisible()
{
    setViewHidden(false);
    show();
    makeKeyWindow();
}

void Window::makeKeyWindow()
{
    Application::shared().setKeyWindow(this);
    activateWindow();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

bool Window::snapshot(const QString& path)
{
    // Pending events, paints included, are handled first so the grab shows the latest state.
    QCoreApplication::processEvents();
    return grab().save(path, "PNG");
}

} // namespace kit
