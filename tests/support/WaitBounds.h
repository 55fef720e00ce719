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

// The bounds of the waits that hang on something outside the test's own thread. On a busy machine
// (every core taken, other writers keeping the disk's queue full) these take seconds where they
// take milliseconds on an idle one; none of them is a measure of speed.

// A reply from a server on this machine (the devserver, a raw reply server), and what the screen
// shows of it: the server's thread and the request's wait for a core.
inline constexpr int kReplyMs = bound(15000);
// What is read from disk and worked through before it shows: a stored conversation, a speech
// model and the audio it decodes. Behind other writers a read waits its turn at the disk (the
// speech model's 37 MB once took 50 s beside two writers), the work for a core.
inline constexpr int kLoadMs = bound(60000);
// A save that syncs its file and folder: each sync waits behind what other writers queued first.
inline constexpr int kSaveMs = bound(30000);
// A child process started, at work or ended, a launch of the application included.
inline constexpr int kProcessMs = bound(60000);

} // namespace waits
