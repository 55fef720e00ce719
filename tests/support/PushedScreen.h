#pragma once
#include "app/QVNavigationController.h"

#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <QPointer>

// A screen pushed (without animation) over a plain root inside the application's navigation
// controller, in a key window: as a tab pushes it.
template <class Screen>
struct PushedScreen {
    PushedScreen()
    {
        navigation = new QVNavigationController(new kit::ViewController);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        screen = new Screen;
        navigation->pushViewController(screen, false);
    }
    ~PushedScreen() { delete navigation; }
    PushedScreen(const PushedScreen&) = delete;
    PushedScreen& operator=(const PushedScreen&) = delete;

    kit::Window window;
    QVNavigationController* navigation = nullptr;
    QPointer<Screen> screen;
};
