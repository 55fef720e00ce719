#pragma once
#include "kit/ui/View.h"

namespace kit {
class Label;
}

// The user tab's table header: the user number at the right of the top-bar row; a tap on it
// copies the bare identifier. The number is read once, when the header is made.
class QVUserHeaderView final : public kit::View {
    Q_OBJECT
public:
    explicit QVUserHeaderView(const kit::Rect& frame);

    kit::Label* label = nullptr;

    void labelTap();
};
