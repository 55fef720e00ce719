#pragma once

// Bounds on waits for work that goes as fast as the machine and the build let it: starting a
// process, loading a stored conversation, an answer typed out. A sanitizer build runs the same
// code several times slower (Debug, every access checked), so a bound chosen for the plain build
// is stretched by the factor the build sets (TALQO_TEST_SLOWDOWN, tests/CMakeLists.txt). A wait
// still ends as soon as its condition holds: the bound only says when to give up.
namespace waits {

inline constexpr int kSlowdown = TALQO_TEST_SLOWDOWN;

// `plainMs`, as long as this build needs it to be.
[[nodiscard]] constexpr int bound(int plainMs) { return plainMs * kSlowdown; }

} // namespace waits
