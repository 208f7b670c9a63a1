#pragma once
// Paints a window at the screen's pace rather than at every change. A tick
// still writes everything it shows at once (texts, bar sizes, lamp colours,
// the chart's image), and each change still marks its region dirty; what is
// held back is the request that makes the window paint its dirty regions and
// send them to the screen. The first request after a paint opens a wait of
// one frame; changes during the wait only add to the dirty regions, and at its
// end the window paints their union once. A loop ticking every millisecond is
// then painted about 60 times a second instead of 1000, and a loop slower
// than a frame is painted once per tick, at most one frame late.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class QWidget;

class FramePacer : public QObject {
 public:
  // Paces `window`, a top-level widget that outlives nothing it paces.
  explicit FramePacer(QWidget* window);

  // The wait between a change and its paint, ms: one refresh of the window's
  // screen (16 ms at 60 Hz), unless set.
  int FrameMs() const;
  // A fixed frame in place of the screen's (tests that must not depend on
  // how fast the machine runs); 0 returns to the screen's.
  void SetFrameMs(int ms) { fixed_frame_ms_ = ms; }
  // A paint is waiting for the end of the frame.
  bool Pending() const { return frame_.isActive(); }
  // Paints what is waiting now rather than at the frame's end.
  void Flush();
  // Runs right before each paint: the last changes of the frame go in.
  void SetBeforePaint(std::function<void()> before) { before_paint_ = std::move(before); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QTimer frame_;
  int fixed_frame_ms_ = 0;
  bool letting_through_ = false;  // our own request, sent at the frame's end
  std::function<void()> before_paint_;
};
