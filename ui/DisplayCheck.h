#pragma once
// A window program started where there is no display (a text console, an
// ssh session without X forwarding, a cron job) says so and exits with 1,
// instead of aborting inside the toolkit.

// The words said on stderr, after the program's name.
inline constexpr const char* kNoDisplayMessage =
    "no display: the window needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set or not "
    "reachable); pidlab-sim runs the loop without one";

// Before the application object is made: false, with the message said, when
// the environment names no display (nor a platform, QT_QPA_PLATFORM). Else
// true, and a toolkit that then cannot reach the display named says the
// same and exits with 1.
bool CheckDisplay(const char* program);
