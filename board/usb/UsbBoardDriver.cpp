#include "board/usb/UsbBoardDriver.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "board/Scaling.h"

namespace pidlab::usb {
namespace {

// Why an open did not give a usable board.
BoardFault OpenFault(UsbResult r) {
  switch (r) {
    case UsbResult::NotFound:
    case UsbResult::Gone:
      return BoardFault::NotFound;
    case UsbResult::NoPermission:
      return BoardFault::NoPermission;
    case UsbResult::Busy:
      return BoardFault::Busy;
    default:
      return BoardFault::Failed;
  }
}

}  // namespace

std::chrono::milliseconds FreshLimit(const DriverTiming& timing) {
  return std::max<std::chrono::milliseconds>(std::chrono::milliseconds(20), 2 * timing.round_period);
}

UsbBoardDriver::UsbBoardDriver(std::shared_ptr<UsbTransport> transport, std::unique_ptr<BoardWire> wire,
                               DriverTiming timing)
    : transport_(std::move(transport)),
      wire_(std::move(wire)),
      timing_(timing),
      fresh_limit_(FreshLimit(timing)),
      // A board read less often than the limit is not silent between reads.
      silence_limit_(std::max(timing.silence_limit, 2 * timing.round_period + timing.transfer_timeout)),
      no_board_{wire_->ToVolts(InputCounts{}), {}},
      newest_(no_board_) {}

UsbBoardDriver::~UsbBoardDriver() {
  StopThread(/*zero_output=*/true);
}

void UsbBoardDriver::StopThread(bool zero_output) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    zero_on_stop_ = zero_output;
  }
  wake_.notify_one();
  thread_.join();
}

UsbBoardDriver::Opened UsbBoardDriver::OpenAndStart(OpenMode mode, InputCounts& in) {
  Opened result;
  if (!transport_) {
    result.fault = BoardFault::NotFound;
    return result;
  }
  UsbOpenResult opened = transport_->Open(wire_->Device(0));
  if (opened.result == UsbResult::Ok) {
    UsbResult r = wire_->Start(*opened.device, mode, in);
    // Whatever the board kept from before (a VM167 keeps its PWM through a
    // reopen), it drives nothing until the loop has read it.
    if (r == UsbResult::Ok) r = wire_->SendOutput(*opened.device, 0, timing_.transfer_timeout);
    if (r == UsbResult::Ok)
      result.device = std::move(opened.device);
    else
      result.fault = OpenFault(r);
    return result;
  }
  result.fault = OpenFault(opened.result);
  if (result.fault != BoardFault::NotFound) return result;
  // Not at card 0: the same board at another address is a jumper to move.
  const BoardFault at_card[] = {BoardFault::AtCard1, BoardFault::AtCard2, BoardFault::AtCard3};
  for (int card = 1; card < wire_->Cards() && card <= 3; ++card) {
    if (transport_->Open(wire_->Device(card)).result == UsbResult::Ok) {
      result.fault = at_card[card - 1];
      break;
    }
  }
  return result;
}

int32_t UsbBoardDriver::OpenBoard(OpenMode mode) {
  // The board in use so far gets 0 V before it is let go, whether or not
  // the open below finds it again.
  StopThread(/*zero_output=*/true);
  bool was_served = false;
  {
    std::lock_guard lock(mu_);
    if (shut_down_) return -1;
    was_served = fault_ == BoardFault::Lost || !newest_.inputs.held;
    // Until the open has read the board, the loop has no measurement.
    newest_ = no_board_;
    newest_.inputs.held = true;
    fresh_after_ = Clock::now();
    stop_ = false;
    watchdog_fired_ = false;
    last_beat_ = Clock::now();
    awaiting_fresh_ = true;
    output_pending_ = false;
  }
  InputCounts in;
  Opened opened = OpenAndStart(mode, in);
  if (!opened.device) {
    {
      std::lock_guard lock(mu_);
      fault_ = opened.fault;
    }
    // As a lost board: looked for, and the loop holds until it answers.
    thread_ = std::thread(&UsbBoardDriver::Run, this, nullptr,
                          was_served ? BoardFault::Lost : BoardFault::NotFound);
    return -1;
  }
  Publish(in);
  {
    std::lock_guard lock(mu_);
    Resume();
  }
  thread_ = std::thread(&UsbBoardDriver::Run, this, std::move(opened.device), BoardFault::Lost);
  return 0;
}

void UsbBoardDriver::Resume() {
  fault_ = watchdog_fired_ ? BoardFault::LoopStopped : BoardFault::None;
  wanted_count_ = 0;  // 0 V until the loop has read this board
  awaiting_fresh_ = true;
  output_pending_ = true;
  last_good_ = Clock::now();
}

void UsbBoardDriver::Publish(const InputCounts& in) {
  const BoardInputs volts = wire_->ToVolts(in);
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mu_);
  if (!newest_.inputs.held)
    report_spacing_ = std::chrono::duration_cast<std::chrono::milliseconds>(now - newest_.received);
  newest_ = {volts, now};
}

void UsbBoardDriver::Run(std::unique_ptr<UsbDevice> device, BoardFault away) {
  // Without a device: a board not found by an open, looked for as a lost one.
  for (;;) {
    if (device) {
      if (Serve(*device)) {
        bool zero = false;
        {
          std::lock_guard lock(mu_);
          zero = zero_on_stop_;
        }
        if (zero) (void)wire_->SendOutput(*device, 0, timing_.zero_timeout);
        return;  // the device closes here, on the thread that used it
      }
      // Lost: the status and the loop's hold at once; then a board that is
      // still there (silent, or failing) gets one 0-V write before it is
      // given up: it must not keep driving the process.
      {
        std::lock_guard lock(mu_);
        fault_ = BoardFault::Lost;
        newest_ = no_board_;
        newest_.inputs.held = true;  // the loop holds until the board is back
      }
      (void)wire_->SendOutput(*device, 0, timing_.zero_timeout);
      device.reset();
      away = BoardFault::Lost;
    }
    // Looked for about once a second; the operator's double click opens it
    // at once (OpenBoard stops this thread first).
    for (;;) {
      bool zero = false;
      {
        std::unique_lock lock(mu_);
        wake_.wait_for(lock, timing_.reconnect_period, [&] { return stop_; });
        if (stop_) {
          if (!zero_on_stop_) return;
          zero = true;
        }
      }
      InputCounts in;
      Opened opened = OpenAndStart(OpenMode::Again, in);
      if (zero) {
        // Closing while the board is away: if it can be reached, it gets 0 V
        // (the open above already sent it).
        return;
      }
      if (!opened.device) {
        // What stands in the way now: a jumper, a permission, another program.
        std::lock_guard lock(mu_);
        fault_ = opened.fault == BoardFault::NotFound ? away : opened.fault;
        continue;
      }
      device = std::move(opened.device);
      Publish(in);
      std::lock_guard lock(mu_);
      Resume();
      break;
    }
  }
}

bool UsbBoardDriver::Serve(UsbDevice& device) {
  struct Serving {
    UsbBoardDriver& d;
    explicit Serving(UsbBoardDriver& driver) : d(driver) {
      std::lock_guard lock(d.mu_);
      d.serving_ = true;
    }
    ~Serving() {
      std::lock_guard lock(d.mu_);
      d.serving_ = false;
    }
  } serving(*this);
  // A slow or glitching board is fine; one without a good transfer for the
  // silence limit is lost, even if a transfer under way then succeeds (the
  // status said so already). A device that went away is lost at once.
  bool lost = false;  // under mu_
  const auto note = [&](UsbResult r) {
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard lock(mu_);
      if (r == UsbResult::Gone || now - last_good_ > silence_limit_)
        lost = true;
      else if (r == UsbResult::Ok)
        last_good_ = now;
    }
    wake_.notify_all();
  };
  // The inputs on a thread of their own: a K8055 read waits up to 10 ms for
  // the board's next report, and an output must not wait behind it.
  bool reading = true;  // under mu_
  std::condition_variable read_wake;
  std::thread reader([&] {
    Clock::time_point next_read = Clock::now() + timing_.round_period;
    for (;;) {
      {
        std::unique_lock lock(mu_);
        read_wake.wait_until(lock, next_read, [&] { return !reading || lost; });
        if (!reading || lost) return;
      }
      next_read = Clock::now() + timing_.round_period;
      InputCounts in;
      const UsbResult r = wire_->ReadInputs(device, in);
      if (r == UsbResult::Ok) Publish(in);
      note(r);
    }
  });
  const auto stop_reading = [&] {
    {
      std::lock_guard lock(mu_);
      reading = false;
    }
    read_wake.notify_all();
    reader.join();
  };
  for (;;) {
    std::optional<uint8_t> send;
    {
      std::unique_lock lock(mu_);
      const auto watch_due = [&] {
        return watch_limit_.count() > 0 && !watchdog_fired_ ? last_beat_ + watch_limit_
                                                            : Clock::time_point::max();
      };
      // Woken by a count, a stop or a loss; at the watchdog's limit; and
      // once a second anyway.
      wake_.wait_until(lock, std::min(watch_due(), Clock::now() + std::chrono::seconds(1)),
                       [&] { return stop_ || output_pending_ || lost; });
      if (stop_ || lost) {
        const bool stopped = stop_;
        lock.unlock();
        stop_reading();
        return stopped;
      }
      if (Clock::now() > watch_due()) {
        // The loop fell silent while it should tick: nothing drives the
        // output any more, so it goes to 0 V until the board is opened again.
        watchdog_fired_ = true;
        fault_ = BoardFault::LoopStopped;
        wanted_count_ = 0;
        output_pending_ = true;
      }
      if (output_pending_) send = OutputCountToByte(wanted_count_);
      output_pending_ = false;
    }
    if (send) {
      const UsbResult r = wire_->SendOutput(device, *send, timing_.transfer_timeout);
      note(r);
      if (r != UsbResult::Ok) {
        // Not delivered: send again after a round (a board that fails at
        // once is not hammered), unless a newer count is already waiting.
        std::unique_lock lock(mu_);
        output_pending_ = true;
        wake_.wait_for(lock, timing_.round_period, [&] { return stop_ || lost; });
      }
    }
  }
}

BoardInputs UsbBoardDriver::ReadInputs() {
  return ReadInputsTimed().inputs;
}

UsbBoardDriver::TimedInputs UsbBoardDriver::ReadInputsTimed() const {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mu_);
  TimedInputs got = newest_;
  // Two report periods as this board delivers them: a slow board's
  // readings are older, but come as regularly; never past the give-up.
  const auto limit = std::min(std::max(fresh_limit_, 2 * report_spacing_), silence_limit_);
  const bool fresh = !got.inputs.held && !idle_ && got.received >= fresh_after_ &&
                     now - got.received <= limit && ShownFault(now) == BoardFault::None;
  if (!fresh) {
    got.inputs.held = true;
    return got;
  }
  // The loop has read the board afresh: its next count is its own.
  awaiting_fresh_ = false;
  return got;
}

void UsbBoardDriver::WriteOutput(int32_t count) {
  {
    std::lock_guard lock(mu_);
    if (watchdog_fired_ || shut_down_ || awaiting_fresh_ || idle_) return;
    wanted_count_ = count;
    output_pending_ = true;
  }
  wake_.notify_one();
}

void UsbBoardDriver::SetIdle(bool idle) {
  {
    std::lock_guard lock(mu_);
    if (idle == idle_) return;
    idle_ = idle;
    wanted_count_ = 0;
    output_pending_ = true;
    if (!idle) {
      // What the board read while simulating was no loop's: the loop holds
      // until a reading taken from now on, and the board keeps 0 V until then.
      fresh_after_ = Clock::now();
      awaiting_fresh_ = true;
    }
  }
  wake_.notify_one();
}

void UsbBoardDriver::ArmWatchdog(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mu_);
    watch_limit_ = limit;
    last_beat_ = Clock::now();
  }
  wake_.notify_one();
}

void UsbBoardDriver::Heartbeat() {
  std::lock_guard lock(mu_);
  last_beat_ = Clock::now();
}

void UsbBoardDriver::Shutdown() {
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
    wanted_count_ = 0;
  }
  StopThread(/*zero_output=*/true);
}

BoardFault UsbBoardDriver::ShownFault(Clock::time_point now) const {
  // Silent past the limit: lost now, though the board thread may still wait
  // for a transfer (and then for the 0-V write) before it says so itself.
  if (fault_ == BoardFault::None && serving_ && now - last_good_ > silence_limit_) return BoardFault::Lost;
  if (fault_ == BoardFault::None && idle_) return BoardFault::Idle;
  return fault_;
}

bool UsbBoardDriver::Answering() const {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mu_);
  return serving_ && ShownFault(now) == BoardFault::None;
}

BoardFault UsbBoardDriver::Fault() const {
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mu_);
  return ShownFault(now);
}

}  // namespace pidlab::usb
