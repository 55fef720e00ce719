#pragma once

// Layout values every screen lays itself out with, in points. The screen size is read once.
[[nodiscard]] double kScreenWidth();
[[nodiscard]] double kScreenHeight();
// 0 when there is no window scene.
[[nodiscard]] double statusBarHeight();
[[nodiscard]] double bottomSafeAreaInset();

// A longer text in a bubble or a result is shown cut at this height, its last line ending in
// "…" (copy still takes it whole). Qt gives no widget more than 16,777,215 pixels and its painter
// keeps positions in 26.6 fixed point (about 33 million pixels, half that at a device pixel ratio
// of 2): a taller row blanks its table. At this height a cut text still shows ~60,000 lines, and
// a repaint or a layout of it stays short.
constexpr double kMaxShownTextHeight = 1'000'000;
