/*
 * Works out where a dialog opens beside the main window and applies it. DialogGeometry reasons in
 * client rectangles and adds the guessed frame sizes. PlaceDialog then turns the result back into
 * the frame position that move() expects.
 */
#include "ui/DialogPlace.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

QRect DialogGeometry(const QRect& screen, const QRect& main, QSize size) {
  const int room_w = screen.width() - 2 * kFrameBorder;
  const int room_h = screen.height() - kFrameTitle - kFrameBorder;
  // The wish is cut to the room left after the frame; the floor of 1 keeps the size positive on a
  // tiny screen.
  size = size.boundedTo(QSize(std::max(room_w, 1), std::max(room_h, 1)));
  const int frame_w = size.width() + 2 * kFrameBorder;
  const int lowest_x = screen.left() + kFrameBorder;
  const int highest_x = screen.left() + screen.width() - kFrameBorder - size.width();
  int x;
  // QRect::right() is the last pixel column, hence the + 1 to start on the next one.
  if (main.right() + frame_w <= screen.right()) {
    x = main.right() + 1 + kFrameBorder;
  } else if (main.left() - frame_w >= screen.left()) {
    x = main.left() - frame_w + kFrameBorder;
  } else {
    // Over the main window: towards the side with more room, covering least.
    const bool right = screen.right() - main.right() >= main.left() - screen.left();
    x = right ? highest_x : lowest_x;
  }
  const int lowest_y = screen.top() + kFrameTitle;
  const int highest_y = screen.top() + screen.height() - kFrameBorder - size.height();
  // The upper bound is raised to the lower bound, because std::clamp needs lo ≤ hi; a dialog
  // taller than the room then sticks to the top.
  const int y = std::clamp(main.top() + kFrameTitle, lowest_y, std::max(lowest_y, highest_y));
  return QRect(QPoint(std::clamp(x, lowest_x, std::max(lowest_x, highest_x)), y), size);
}

void PlaceDialog(QWidget* dialog, const QWidget* main, QSize size) {
  const QScreen* screen = main->screen();
  if (!screen) return;
  const QRect where = DialogGeometry(screen->availableGeometry(), main->frameGeometry(), size);
  dialog->resize(where.size());
  // move() places the frame, so the guessed title and border are subtracted.
  dialog->move(where.topLeft() - QPoint(kFrameBorder, kFrameTitle));
}
