#include "ui/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Refresh rates believed, Hz: a screen that reports none (or nonsense, as a
// virtual one may) is taken as the common 60 Hz.
constexpr double kDefaultRefreshHz = 60;
constexpr double kMinRefreshHz = 24;
constexpr double kMaxRefreshHz = 240;

}  // namespace

FramePacer::FramePacer(QWidget* window) : QObject(window), window_(window) {
  frame_.setSingleShot(true);
  // A coarse timer may be up to 5 % late; a frame is short enough to matter.
  frame_.setTimerType(Qt::PreciseTimer);
  connect(&frame_, &QTimer::timeout, this, &FramePacer::Flush);
  window_->installEventFilter(this);
}

int FramePacer::FrameMs() const {
  if (fixed_frame_ms_ > 0) return fixed_frame_ms_;
  double hz = kDefaultRefreshHz;
  if (const QScreen* screen = window_->screen()) {
    const double reported = screen->refreshRate();
    if (std::isfinite(reported) && reported >= kMinRefreshHz && reported <= kMaxRefreshHz) hz = reported;
  }
  // Whole milliseconds, rounded down: a frame a little short costs a few
  // extra paints a minute, one a little long would skip a refresh.
  return std::max(1, static_cast<int>(1000 / hz));
}

void FramePacer::Flush() {
  frame_.stop();
  if (before_paint_) before_paint_();
  letting_through_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window_, &request);
  letting_through_ = false;
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::UpdateRequest || letting_through_) return false;
  // Held: the dirty regions stay with the window and grow until the frame
  // ends. No further request comes while these are pending, so the wait
  // starts at the first change after a paint.
  if (!frame_.isActive()) frame_.start(FrameMs());
  return true;
}
