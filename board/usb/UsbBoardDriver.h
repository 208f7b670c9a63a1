#pragma once
// A board driven natively over USB. A board thread of the driver does every
// transfer (its reader the input reads, so that an output never waits for
// the board's next input report): it keeps the newest input and sends the
// newest output count, so ReadInputs and WriteOutput, which the tick calls
// on the loop thread, only copy a few values under a mutex and never wait on
// USB. The board thread is
// also the loop's watchdog: armed, it sets 0 V when the loop falls silent.
//
// What differs between the boards on the wire is a BoardWire; the thread,
// the hand-over and the fault handling are shared.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "board/Board.h"
#include "board/usb/UsbTransport.h"

namespace pidlab::usb {

// Raw counts of the analogue inputs, channel 1 first.
struct InputCounts {
  std::array<int32_t, 5> n{};
};

// One board's packets on top of an opened device. The opening thread uses it
// until the board thread starts; then the board thread sends outputs while
// its reader reads inputs, at the same time: the two keep no state in common.
class BoardWire {
 public:
  virtual ~BoardWire() = default;
  // The board at a card address (its jumpers); 0 is the one the program drives.
  virtual UsbDeviceProfile Device(int card) const = 0;
  virtual int Cards() const = 0;
  // Right after the device opened: brings the board to a known state and
  // reads the inputs once, which also proves that it answers.
  virtual UsbResult Start(UsbDevice& device, OpenMode mode, InputCounts& in) = 0;
  // Sets the control output to count (0..255 spans 0..5 V).
  virtual UsbResult SendOutput(UsbDevice& device, uint8_t count, UsbTimeout timeout) = 0;
  // Reads the newest inputs; Timeout when no usable packet came.
  virtual UsbResult ReadInputs(UsbDevice& device, InputCounts& in) = 0;
  virtual BoardInputs ToVolts(const InputCounts& in) const = 0;
};

struct DriverTiming {
  // Longest wait of one transfer; bounds how long stopping the thread takes.
  std::chrono::milliseconds transfer_timeout{100};
  // At most one input read per period: fresh enough for h = 10 ms, and it
  // keeps the thread from spinning against a board that answers at once.
  std::chrono::milliseconds round_period{2};
  // A board without a good transfer for this long counts as lost; a single
  // error or late packet within it is ridden through. With the status check
  // of the window this shows "Not ok!" within a second.
  std::chrono::milliseconds silence_limit{400};
  // While lost, the board is looked for this often.
  std::chrono::milliseconds reconnect_period{1000};
  // The 0-V write before giving a board up or closing it: long enough for a
  // slow board to take it.
  std::chrono::milliseconds zero_timeout{1000};
};

// A reading older than this is not a measurement any more, and the loop
// holds from then on until the board answers again or is given up: two
// input reports of the K8055 (one per 10 ms), and at least two read rounds.
// A board whose reports come further apart gets two of its own spacings.
std::chrono::milliseconds FreshLimit(const DriverTiming& timing);

class UsbBoardDriver final : public Board {
 public:
  UsbBoardDriver(std::shared_ptr<UsbTransport> transport, std::unique_ptr<BoardWire> wire,
                 DriverTiming timing = {});
  // Sets the output to 0 V (a heater is not left on) and ends the thread.
  ~UsbBoardDriver() override;

  // Opens (again) and starts the board thread: 0 when the board answered,
  // -1 otherwise with the reason in Fault(). Blocks for the open itself.
  int32_t OpenBoard(OpenMode mode) override;
  // The newest inputs, `held` unless fresh: zero and held while no board
  // answers (never found, lost, being opened), the last values and held
  // while they are older than fresh_limit or date from before an open.
  BoardInputs ReadInputs() override;
  // Hands the count over; the board thread sends the newest one, held at
  // 0..255. After every open and reconnect, counts are taken only once the
  // loop has read a fresh input: until then the board gets 0 V.
  void WriteOutput(int32_t count) override;
  BoardFault Fault() const override;
  bool Answering() const override;
  void ArmWatchdog(std::chrono::milliseconds limit) override;
  void Heartbeat() override;
  // While simulating: 0 V, and no count taken; back from it, the loop holds
  // until a fresh input as after an open.
  void SetIdle(bool idle) override;
  // Sends 0 V and ends the board thread; the board stays closed.
  void Shutdown() override;

  using Clock = std::chrono::steady_clock;
  struct TimedInputs {
    BoardInputs inputs;
    Clock::time_point received;  // when the packet arrived; default when none did
  };
  // ReadInputs with the arrival time of its packet, to see how old it is.
  TimedInputs ReadInputsTimed() const;

 private:
  // `away` is the fault shown while nothing answers at card 0: Lost for a
  // board that was served, NotFound for one never found.
  void Run(std::unique_ptr<UsbDevice> device, BoardFault away);
  // Transfers until stopped (true) or the board is lost (false).
  bool Serve(UsbDevice& device);
  // Opens card 0 and brings it up; on failure the fault to show.
  struct Opened {
    std::unique_ptr<UsbDevice> device;
    BoardFault fault = BoardFault::None;
  };
  Opened OpenAndStart(OpenMode mode, InputCounts& in);
  void StopThread(bool zero_output);
  void Publish(const InputCounts& in);
  // Under mu_: a board (back) in service; outputs wait for a fresh read.
  void Resume();
  // Under mu_: the fault to show, with what the watchdog and Simu add.
  BoardFault ShownFault(Clock::time_point now) const;

  std::shared_ptr<UsbTransport> transport_;
  std::unique_ptr<BoardWire> wire_;
  const DriverTiming timing_;
  const std::chrono::milliseconds fresh_limit_;
  const std::chrono::milliseconds silence_limit_;
  const TimedInputs no_board_;  // zero counts, as read without a board

  // Shared between the loop, the window and the board thread; held only to copy.
  mutable std::mutex mu_;
  std::condition_variable wake_;
  TimedInputs newest_;                           // held while no board answers
  std::chrono::milliseconds report_spacing_{0};  // between the last two readings
  // Readings from before this (an open, the end of Simu) are not fresh.
  Clock::time_point fresh_after_{};
  // The last good transfer: silent past silence_limit, the board counts as
  // lost at once, whether or not the transfer under way has returned.
  Clock::time_point last_good_{};
  int32_t wanted_count_ = 0;
  bool output_pending_ = false;
  bool stop_ = false;
  bool zero_on_stop_ = false;
  BoardFault fault_ = BoardFault::None;
  // The loop's watchdog: armed while watch_limit_ > 0. Once it fired, no
  // output is taken until the board is opened again.
  std::chrono::milliseconds watch_limit_{0};
  Clock::time_point last_beat_;
  bool watchdog_fired_ = false;
  bool shut_down_ = false;
  bool idle_ = false;  // the loop simulates: the board gets 0 V
  // Opened or back: outputs wait for the loop's next fresh read.
  mutable bool awaiting_fresh_ = false;
  bool serving_ = false;  // the board thread is serving an open device

  std::thread thread_;  // joined before a new one starts and at destruction
};

// The two boards, card 0.
std::unique_ptr<UsbBoardDriver> MakeK8055Driver(std::shared_ptr<UsbTransport> transport,
                                                DriverTiming timing = {});
std::unique_ptr<UsbBoardDriver> MakeVM167Driver(std::shared_ptr<UsbTransport> transport,
                                                DriverTiming timing = {});

}  // namespace pidlab::usb
