#pragma once
#include "kit/ui/View.h"

namespace kit {

// The view a cell's content goes into; its own class so touch rules can tell it apart.
class TableViewCellContentView final : public View {
    Q_OBJECT
public:
    using View::View;
};

} // namespace kit
