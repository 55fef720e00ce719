#pragma once
#include "kit/ui/Image.h"

// One tile of the feedback picture grid: a picked picture, or the add tile (isTouch) that opens
// the photo picker and has no delete button.
class QVPicModel final {
public:
    kit::Image img;
    bool isTouch = false;
};
