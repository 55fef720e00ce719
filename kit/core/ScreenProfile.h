#pragma once
#include <QString>

namespace kit {

// The phone screen the window stands for. Default 375 x 812 with a 44-point status bar and a
// 34-point bottom inset; TALQO_SCREEN ("414x896", optionally "414x896:44:34") overrides, and
// tests set their own. A profile without a window scene has both insets at 0. A setting that is
// not numbers in range (sides kMinSide-kMaxSide, bars 0-kMaxBar) is reported once and the
// default used.
struct ScreenProfile final {
    static constexpr double kMinSide = 200;
    static constexpr double kMaxSide = 2000;
    static constexpr double kMaxBar = 100;

    double width = 375;
    double height = 812;
    double statusBarHeight = 44;
    double bottomInset = 34;
    double keyboardHeight = 0;
    bool hasWindowScene = true;

    [[nodiscard]] static ScreenProfile fromText(const QString& text);
    [[nodiscard]] static const ScreenProfile& current();
    static void setCurrent(const ScreenProfile& profile);
};

} // namespace kit
