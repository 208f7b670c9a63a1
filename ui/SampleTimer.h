#pragma once
// The sampling timer: a Linux timerfd on an absolute periodic schedule,
// watched by the window's event loop. Qt's own timers round every wait up to a
// whole millisecond and lose ticks at 1 ms; this one keeps the mean period
// exact with no cumulative drift, and runs on the window's thread, also while
// a modal dialog or message box runs its own event loop.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>

class SampleTimer : public QObject {
  Q_OBJECT

 public:
  explicit SampleTimer(QObject* parent = nullptr);
  ~SampleTimer() override;

  // Starts (or restarts) the schedule: the first expiry one interval from now.
  void Start(int interval_ms);
  void Stop();
  int IntervalMs() const { return interval_ms_; }

  // Expirations that the loop could not serve in time. Each served expiry runs
  // one tick; the missed ones are counted, never made up in a burst.
  uint64_t MissedTicks() const { return missed_; }
  uint64_t ServedTicks() const { return served_; }

  // What the timer does when its clock reports `expirations` periods elapsed
  // since it was last served: one tick, the rest counted as missed. Tests call
  // it in the clock's place to report misses.
  void Serve(uint64_t expirations);

 signals:
  void timeout();

 private:
  void OnReadable();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> fallback_;  // only where no timerfd can be had
  int interval_ms_ = 0;
  uint64_t missed_ = 0;
  uint64_t served_ = 0;
};
