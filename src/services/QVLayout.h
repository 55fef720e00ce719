#pragma once

// Layout values every screen lays itself out with, in points. The screen size is read once.
[[nodiscard]] double kScreenWidth();
[[nodiscard]] double kScreenHeight();
// 0 when there is no window scene.
[[nodiscard]] double statusBarHeight();
[[nodiscard]] double bottomSafeAreaInset();
