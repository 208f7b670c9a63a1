#pragma once
// Where the window's dialogs open: beside the main window where the screen
// has room, never larger than the screen's free area, so that a laptop's
// screen shows all of a dialog, its buttons included.

#include <QRect>
#include <QSize>

class QWidget;

// Room a window manager's frame takes around a dialog: title bar above,
// border on the other sides (logical pixels; a generous guess, as the frame
// is unknown before the first show).
inline constexpr int kFrameTitle = 32;
inline constexpr int kFrameBorder = 6;

// The dialog's client rectangle for a wished `size` on a screen whose free
// area is `screen`, next to a main window whose frame is `main`: right of it,
// else left of it, else as far to the side as the screen allows; the size is
// cut to the free area.
QRect DialogGeometry(const QRect& screen, const QRect& main, QSize size);

// Sizes and places `dialog` so beside `main` on main's screen.
void PlaceDialog(QWidget* dialog, const QWidget* main, QSize size);
