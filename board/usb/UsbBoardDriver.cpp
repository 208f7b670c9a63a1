#include "board/usb/UsbBoardDriver.h"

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

UsbBoardDriver::UsbBoardDriver(std::shared_ptr<UsbTransport> transport, std::unique_ptr<BoardWire> wire,
                               DriverTiming timing)
    : transport_(std::move(transport)),
      wire_(std::move(wire)),
      timing_(timing),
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

int32_t UsbBoardDriver::OpenBoard(OpenMode mode) {
  StopThread(/*zero_output=*/false);
  {
    std::lock_guard lock(mu_);
    if (shut_down_) return -1;
    newest_ = no_board_;
    stop_ = false;
    watchdog_fired_ = false;
    last_beat_ = Clock::now();
  }
  UsbOpenResult opened = transport_ ? transport_->Open(wire_->Device()) : UsbOpenResult{};
  UsbResult r = opened.result;
  InputCounts in;
  if (r == UsbResult::Ok) r = wire_->Start(*opened.device, mode, in);
  if (r != UsbResult::Ok) {
    std::lock_guard lock(mu_);
    fault_ = OpenFault(opened.result != UsbResult::Ok ? opened.result : r);
    return -1;
  }
  Publish(in);
  {
    std::lock_guard lock(mu_);
    fault_ = BoardFault::None;
    output_pending_ = true;  // the count last handed over goes out first
  }
  thread_ = std::thread(&UsbBoardDriver::Run, this, std::move(opened.device));
  return 0;
}

void UsbBoardDriver::Publish(const InputCounts& in) {
  const BoardInputs volts = wire_->ToVolts(in);
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mu_);
  newest_ = {volts, now};
}

void UsbBoardDriver::Run(std::unique_ptr<UsbDevice> device) {
  Clock::time_point next_read = Clock::now() + timing_.round_period;
  // Since when every transfer timed out: a slow board is fine, a mute one is lost.
  bool silent = false;
  Clock::time_point silent_since;
  bool zero_output = false;
  bool lost = false;
  const auto note = [&](UsbResult r, Clock::time_point started) {
    if (r == UsbResult::Ok) {
      silent = false;
    } else if (r == UsbResult::Timeout) {
      if (!silent) silent_since = started;
      silent = true;
      if (Clock::now() - silent_since > timing_.silence_limit) lost = true;
    } else {
      lost = true;
    }
  };
  while (!lost) {
    std::optional<uint8_t> send;
    {
      std::unique_lock lock(mu_);
      const auto watch_due = [&] {
        return watch_limit_.count() > 0 && !watchdog_fired_ ? last_beat_ + watch_limit_
                                                            : Clock::time_point::max();
      };
      wake_.wait_until(lock, std::min(next_read, watch_due()), [&] { return stop_ || output_pending_; });
      if (stop_) {
        zero_output = zero_on_stop_;
        break;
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
      const Clock::time_point started = Clock::now();
      const UsbResult r = wire_->SendOutput(*device, *send);
      note(r, started);
      if (r == UsbResult::Timeout) {
        // Not delivered: send again, unless a newer count is already waiting.
        std::lock_guard lock(mu_);
        output_pending_ = true;
      }
    }
    const Clock::time_point now = Clock::now();
    if (!lost && now >= next_read) {
      next_read = now + timing_.round_period;
      InputCounts in;
      const UsbResult r = wire_->ReadInputs(*device, in);
      if (r == UsbResult::Ok) Publish(in);
      note(r, now);
    }
  }
  if (lost) {
    // The loop runs on as without a board until the operator opens it again.
    std::lock_guard lock(mu_);
    fault_ = BoardFault::Lost;
    newest_ = no_board_;
  } else if (zero_output) {
    (void)wire_->SendOutput(*device, 0);
  }
  // The device closes here, on the thread that used it.
}

BoardInputs UsbBoardDriver::ReadInputs() {
  return ReadInputsTimed().inputs;
}

UsbBoardDriver::TimedInputs UsbBoardDriver::ReadInputsTimed() const {
  std::lock_guard lock(mu_);
  return newest_;
}

void UsbBoardDriver::WriteOutput(int32_t count) {
  {
    std::lock_guard lock(mu_);
    if (watchdog_fired_ || shut_down_) return;
    wanted_count_ = count;
    output_pending_ = true;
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

BoardFault UsbBoardDriver::Fault() const {
  std::lock_guard lock(mu_);
  return fault_;
}

}  // namespace pidlab::usb
