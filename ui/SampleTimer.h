#pragma once
// The window's handle on the sampling schedule. The ticks themselves run on
// the loop thread (loop/LoopThread.h), on an absolute timerfd schedule; this
// object starts, stops and restarts that schedule and reads its counts.

#include <QObject>
#include <cstdint>
#include <functional>

#include "engine/SettingRules.h"
#include "loop/LoopThread.h"

class SampleTimer : public QObject {
  Q_OBJECT

 public:
  // `shown` runs after a tick served on the window's thread (Serve), so that
  // the tick is on the screen as soon as Serve returns.
  SampleTimer(pidlab::LoopThread& loop, std::function<void()> shown, QObject* parent = nullptr)
      : QObject(parent), loop_(loop), shown_(std::move(shown)) {}

  // Starts (or restarts) the schedule for a sampling period of h seconds,
  // to the nanosecond: the first tick one period from now.
  void Start(double h) {
    const int32_t ms = pidlab::SamplingIntervalMs(h);
    interval_ms_ = ms < 1 ? 1 : ms;
    if (!held_) loop_.StartEvery(h);
  }
  // A whole number of milliseconds is not a period in seconds.
  void Start(int32_t) = delete;
  void Stop() { loop_.Stop(); }
  // The period in whole milliseconds (at least 1), for what counts ticks.
  int IntervalMs() const { return interval_ms_; }
  // Tests that run every tick themselves (Serve) hold the schedule: a
  // handler's Start (a new h, a loaded file) then only sets the interval.
  void HoldSchedule(bool held) {
    held_ = held;
    if (held) loop_.Stop();
  }

  // Expirations that the loop could not serve in time, and those it served.
  uint64_t MissedTicks() const { return loop_.MissedTicks(); }
  uint64_t ServedTicks() const { return loop_.ServedTicks(); }

  // What the loop does when its clock reports `expirations` periods elapsed:
  // one tick, the rest counted as missed; here on the calling thread, shown
  // at once. Tests call it in the clock's place.
  void Serve(uint64_t expirations) {
    loop_.Serve(expirations);
    if (expirations > 0) shown_();
  }

 private:
  pidlab::LoopThread& loop_;
  std::function<void()> shown_;
  int interval_ms_ = 0;
  bool held_ = false;
};
