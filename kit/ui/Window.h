#pragma once
#include "kit/ui/View.h"

namespace kit {

class ViewController;

// The top-level window is the phone's screen: its frame is the screen profile's size.
//   auto* window = new Window; window->setRootViewController(tabBar); window->makeKeyAndVisible();
// Windows are listed by Application in creation order; one of them is the key window.
class Window : public View {
    Q_OBJECT
public:
    Window();
    ~Window() override;

    [[nodiscard]] ViewController* rootViewController() const;
    // The window owns its root (a Qt child, deleted with the window). A replaced root is taken
    // out of the window at once and deleted once the current event has returned: the press that
    // replaces it may be running inside it. The installer that ViewController registers puts the
    // controller's view into this window.
    void setRootViewController(ViewController* controller);
    using RootInstaller = void (*)(Window* window, ViewController* previous, ViewController* current);
    static void setRootInstaller(RootInstaller installer);

    void makeKeyAndVisible();
    void makeKeyWindow();
    [[nodiscard]] bool isKeyWindow() const;

    // A PNG of the window as it paints now; false when the file cannot be written.
    bool snapshot(const QString& path);

private:
    QPointer<ViewController> root;
};

} // namespace kit
