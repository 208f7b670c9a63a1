#pragma once
// A board that is not there: it serves the USB seam and speaks the packet
// protocol of a K8055 or a VM167 byte for byte, with the project's process
// simulator behind its analogue lines (output count -> volts -> process ->
// input count). Its USB latency can be set and it can be unplugged, so the
// real drivers and the real window can be run against it.
//
// Every call is thread-safe: the driver's board thread and a test or
// benchmark use it at once.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "board/usb/UsbTransport.h"

namespace pidlab {
struct ControllerState;
}

namespace pidlab::usb {

// The process on the board's lines: km e^(-tau s) / ((1 + T1 s)(1 + T2 s)),
// input from the control output, y on analogue input 1, its first lag on 2.
struct VirtualProcess {
  double km = 1;
  double T1 = 1;
  double T2 = 2;
  double tau = 0;
};

class VirtualBoard final : public UsbTransport, public std::enable_shared_from_this<VirtualBoard> {
 public:
  enum class Model { K8055, VM167 };
  using Counts = std::array<int32_t, 5>;

  // Always held by a shared_ptr: the devices it opens keep it alive.
  static std::shared_ptr<VirtualBoard> Make(Model model, VirtualProcess process = {});
  ~VirtualBoard() override;

  UsbOpenResult Open(const UsbDeviceProfile& profile) override;

  // --- The test's hands on the board ---
  // Every packet, either way, takes this long.
  void SetLatency(std::chrono::milliseconds per_packet);
  // Devices opened so far fail for good (as a real unplug); opens find nothing.
  void Unplug();
  void Plug();
  // The device node is not the user's: opens fail with NoPermission.
  void DenyAccess(bool denied);
  // Fixed input counts instead of the process (channel 1 first); nullopt
  // gives the lines back to the process.
  void HoldInputs(std::optional<Counts> counts);
  // The K8055 is a low-speed HID device: it sends one input report per
  // polling interval (10 ms unless set), and a read waits for the next one.
  void SetPollInterval(std::chrono::milliseconds interval);
  // The next transfer, either way, fails as an I/O error would; once.
  void InjectError();
  // For this long the board answers nothing: every transfer runs into its
  // timeout and writes do not reach the outputs. The device stays there.
  void MuteFor(std::chrono::milliseconds period);
  // The card address its jumpers select (K8055 0..3, VM167 0..1).
  void SetCardAddress(int card);

  // Every write of the control output is written to `fd` at once, as its
  // count and a newline: a test reads it after the process that drove the
  // board has ended, whichever way it ended (and after a guardian process
  // that shares the descriptor wrote its 0 V). -1 stops it.
  void RecordOutputTo(int fd);

  // --- What the board has seen ---
  // The count on the control output (K8055 analogue output 2, VM167 PWM 1).
  int32_t OutputCount() const;
  // The packets last written to the board (up to a few thousand), in order.
  std::vector<std::vector<uint8_t>> Received() const;
  int Opens() const;

 private:
  class Device;
  VirtualBoard(Model model, VirtualProcess process);

  UsbResult Write(uint64_t generation, std::span<const uint8_t> packet, UsbTimeout timeout);
  UsbResult Read(uint64_t generation, std::span<uint8_t> buffer, size_t& received, UsbTimeout timeout);
  // Under mu_: the process run up to now with the output held, and the input counts.
  void AdvanceProcess();
  Counts InputCounts();
  // True when the packet set the control output.
  bool Apply(std::span<const uint8_t> packet);

  // Under mu_: an injected error or the mute period, true when this
  // transfer is not served.
  bool Refused(UsbResult& r);

  const Model model_;
  UsbDeviceProfile profile_;
  std::chrono::milliseconds poll_interval_{10};
  std::chrono::steady_clock::time_point last_report_{};
  bool inject_error_ = false;
  std::chrono::steady_clock::time_point mute_until_{};
  mutable std::mutex mu_;
  std::chrono::milliseconds latency_{0};
  bool plugged_ = true;
  bool denied_ = false;
  uint64_t generation_ = 0;  // bumped by an unplug: older devices are dead
  int opens_ = 0;
  std::optional<Counts> held_;
  std::unique_ptr<ControllerState> plant_;
  std::chrono::steady_clock::time_point plant_time_;
  int record_fd_ = -1;
  std::array<uint8_t, 3> outputs_{};  // K8055: digital, analog 1, analog 2; VM167: PWM 1, PWM 2, digital
  std::deque<std::vector<uint8_t>> received_;
  std::vector<std::vector<uint8_t>> replies_;  // VM167 answers not yet read
};

}  // namespace pidlab::usb
