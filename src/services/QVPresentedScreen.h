#pragma once
#include <functional>

namespace kit {
class ViewController;
}

// A screen presented over another inside its own navigation controller (the chat's demo list,
// the translator's languages): the close picture "guanbi" at the left of its bar...
void addCloseButton(kit::ViewController* screen, std::function<void()> onClose);
// ...and the dismissal it leads to: the navigation controller the screen is in, else the screen.
void dismissPresentedScreen(kit::ViewController* screen);
