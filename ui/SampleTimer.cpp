/*
 * Produces a periodic timeout signal from a Linux timerfd on the monotonic clock, watched by a
 * QSocketNotifier. If timerfd_create fails, a precise QTimer is used instead. Both routes end in
 * Serve, which emits one timeout per wake and counts the periods that passed unserved. Start arms
 * or re-arms the schedule, and Stop disarms it.
 */
#include "ui/SampleTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

SampleTimer::SampleTimer(QObject* parent) : QObject(parent) {
  // The descriptor is non-blocking, so a read with nothing due returns at once instead of stalling
  // the thread.
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    notifier_->setEnabled(false);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SampleTimer::OnReadable);
  } else {
    // The fallback always reports one expiration per timeout, so missed_ never grows on this
    // route.
    fallback_ = std::make_unique<QTimer>();
    fallback_->setTimerType(Qt::PreciseTimer);
    connect(fallback_.get(), &QTimer::timeout, this, [this] { Serve(1); });
  }
}

SampleTimer::~SampleTimer() {
  // The notifier is dropped before its descriptor is closed.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void SampleTimer::Start(int interval_ms) {
  interval_ms_ = interval_ms < 1 ? 1 : interval_ms;
  if (fd_ < 0) {
    fallback_->start(interval_ms_);
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long period_ns = static_cast<long long>(interval_ms_) * 1000000LL;
  itimerspec schedule{};
  // For example, 20 ms gives an interval of 0 s and 20,000,000 ns.
  schedule.it_interval.tv_sec = static_cast<time_t>(period_ns / 1000000000LL);
  schedule.it_interval.tv_nsec = static_cast<long>(period_ns % 1000000000LL);
  // Absolute first expiry: the schedule is now + k * period for ever after,
  // however late each tick is served.
  long long first_ns = static_cast<long long>(now.tv_nsec) + period_ns;
  // Any whole second in first_ns carries into tv_sec. For example, 990,000,000 ns plus 20,000,000
  // ns gives tv_sec + 1 and 10,000,000 ns.
  schedule.it_value.tv_sec = now.tv_sec + static_cast<time_t>(first_ns / 1000000000LL);
  schedule.it_value.tv_nsec = static_cast<long>(first_ns % 1000000000LL);
  timerfd_settime(fd_, TFD_TIMER_ABSTIME, &schedule, nullptr);
  notifier_->setEnabled(true);
}

void SampleTimer::Stop() {
  if (fd_ < 0) {
    fallback_->stop();
    return;
  }
  itimerspec off{};
  timerfd_settime(fd_, 0, &off, nullptr);
  notifier_->setEnabled(false);
}

void SampleTimer::OnReadable() {
  uint64_t expirations = 0;
  const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
  if (n != static_cast<ssize_t>(sizeof expirations) || expirations == 0) return;  // EAGAIN: nothing due
  Serve(expirations);
}

void SampleTimer::Serve(uint64_t expirations) {
  if (expirations == 0) return;
  ++served_;
  // For example, 3 expirations count as one served tick and 2 missed ones.
  missed_ += expirations - 1;
  emit timeout();
}
