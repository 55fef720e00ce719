#pragma once

// How a writing form hears which row of its "more" menu was chosen: 0 pins or unpins the tool,
// 1 opens its history.
class QVBaseCategoryViewControllerDelegate {
public:
    virtual ~QVBaseCategoryViewControllerDelegate() = default;
    virtual void menuItemClick(int row) = 0;
};
