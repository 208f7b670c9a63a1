/*
 * Keeps chart plans and samples in two parallel rings addressed by head_ and count_, plus pending
 * counters. Take copies the rings out oldest first and resets everything.
 */
#include "loop/LoopShare.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace pidlab {

LoopShare::LoopShare() : ring_(kPlanCapacity), sample_ring_(kPlanCapacity) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

LoopShare::~LoopShare() {
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void LoopShare::PushPlan(const ChartPlan& plan, const TickSample& sample) {
  // With a full ring, head_ moves from 0 to 1, and the new plan goes to index (1 + 16383) % 16384
  // = 0, overwriting the oldest.
  if (count_ == kPlanCapacity) {
    // The window has been away for the whole ring: the oldest segment goes.
    head_ = (head_ + 1) % kPlanCapacity;
    --count_;
    ++pending_.plans_dropped;
  }
  ring_[(head_ + count_) % kPlanCapacity] = plan;
  sample_ring_[(head_ + count_) % kPlanCapacity] = sample;
  ++count_;
}

void LoopShare::NoteTick(const TickValues& tv) {
  ++pending_.ticks;
  pending_.latest = tv;
}

void LoopShare::Take(TickHandover& out) {
  std::vector<ChartPlan> plans = std::move(out.plans);
  std::vector<TickSample> samples = std::move(out.samples);
  plans.clear();
  samples.clear();
  for (size_t i = 0; i < count_; ++i) {
    plans.push_back(ring_[(head_ + i) % kPlanCapacity]);
    samples.push_back(sample_ring_[(head_ + i) % kPlanCapacity]);
  }
  head_ = 0;
  count_ = 0;
  // This assignment would replace out's vectors with pending_'s empty ones, so they are moved
  // aside first and put back after, keeping their capacity.
  out = pending_;
  out.plans = std::move(plans);
  out.samples = std::move(samples);
  pending_ = TickHandover{};
}

void LoopShare::Wake() {
  // The exchange disarms the wake, so later ticks write nothing until the window calls ArmWake.
  if (wake_fd_ < 0 || !wake_armed_.exchange(false, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  // Non-blocking: a full counter already wakes the window.
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void LoopShare::ClearWake() {
  if (wake_fd_ < 0) return;
  uint64_t value = 0;
  // The read resets the eventfd counter to zero; on an empty counter it fails and value goes
  // unused.
  [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &value, sizeof value);
}

}  // namespace pidlab
