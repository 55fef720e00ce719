#pragma once

namespace kit {
class Button;
} // namespace kit

// The "start" button of the toolbox entries and the writing tiles: a rounded, framed title. It
// takes no touches; the row or tile around it is the touch target.
void setUpStartButton(kit::Button* button);
