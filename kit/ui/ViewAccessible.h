#pragma once
#include <QString>

namespace kit {

// Gives every kit view an accessible interface built from its accessibility role, label and
// activation (see View). Installed by the first view made; later calls do nothing.
class View;

class ViewAccessible final {
public:
    static void install();
    // The texts of the labels shown inside `root`, in order, as one name (a row's).
    [[nodiscard]] static QString shownTexts(const View* root);
};

} // namespace kit
