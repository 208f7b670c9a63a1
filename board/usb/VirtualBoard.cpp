/*
 * Simulates a K8055 or VM167 behind the UsbTransport seam. Open hands out Device objects that
 * forward each transfer, tagged with the generation they were opened in, to the shared board.
 * Writes record the packet and apply its command to the outputs. Reads return either a K8055 input
 * report paced by the poll interval, or the oldest queued VM167 reply. A plant model, stepped in 1
 * ms steps of real time with the current control output, produces the analogue inputs; the test
 * hooks change state under the same mutex that every transfer takes.
 */
#include "board/usb/VirtualBoard.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "board/usb/K8055Protocol.h"
#include "board/usb/VM167Protocol.h"
#include "engine/ControllerState.h"
#include "engine/ProcessModel.h"
#include "engine/SettingRules.h"

namespace pidlab::usb {
namespace {

// The process runs in steps of 1 ms of real time: fine enough for any lag
// the window accepts at h = 10 ms, cheap enough to catch up after a pause.
constexpr double kStepSeconds = 0.001;
// After a longer pause the process is taken as settled where it was rather
// than stepped through all of it.
constexpr int kMaxCatchUpSteps = 20000;
// Packets kept for inspection: minutes of a running loop would grow without end.
constexpr size_t kKeptPackets = 4096;

int32_t VoltsToCount(double volts, int32_t full_scale) {
  const double n = std::trunc(volts * full_scale / 5.0);
  return static_cast<int32_t>(std::clamp(n, 0.0, static_cast<double>(full_scale)));
}

}  // namespace

class VirtualBoard::Device final : public UsbDevice {
 public:
  // The shared_ptr keeps the board alive as long as any device; generation ties the device to the
  // plug-in it was opened in.
  Device(std::shared_ptr<VirtualBoard> board, uint64_t generation)
      : board_(std::move(board)), generation_(generation) {}
  UsbResult Write(std::span<const uint8_t> packet, UsbTimeout timeout) override {
    return board_->Write(generation_, packet, timeout);
  }
  UsbResult Read(std::span<uint8_t> buffer, size_t& received, UsbTimeout timeout) override {
    return board_->Read(generation_, buffer, received, timeout);
  }

 private:
  std::shared_ptr<VirtualBoard> board_;
  const uint64_t generation_;
};

// Open calls shared_from_this, which needs the board to be owned by a shared_ptr from the start.
std::shared_ptr<VirtualBoard> VirtualBoard::Make(Model model, VirtualProcess process) {
  return std::shared_ptr<VirtualBoard>(new VirtualBoard(model, process));
}

VirtualBoard::VirtualBoard(Model model, VirtualProcess process)
    : model_(model),
      profile_(model == Model::K8055 ? K8055Device(0) : VM167Device(0)),
      plant_(std::make_unique<ControllerState>()),
      plant_time_(std::chrono::steady_clock::now()) {
  ControllerState& p = *plant_;
  p.sigma = 0;  // a clean line: noise and quantisation are the converter's
  p.quant = 0;
  SetKm(p, process.km);
  SetT1(p, process.T1);
  SetT2(p, process.T2);
  SetTau(p, process.tau);
  // One SimulateStep then covers 1 ms, matching the step count AdvanceProcess takes from the
  // clock.
  SetH(p, kStepSeconds);
}

VirtualBoard::~VirtualBoard() = default;

UsbOpenResult VirtualBoard::Open(const UsbDeviceProfile& profile) {
  std::lock_guard lock(mu_);
  // A request with other ids, e.g. after SetCardAddress, gets NotFound like an unplugged board;
  // only a matching one reaches the permission and endpoint checks, in that order.
  const bool ours = profile.vendor_id == profile_.vendor_id && profile.product_id == profile_.product_id;
  if (!plugged_ || !ours) return {UsbResult::NotFound, nullptr};
  if (denied_) return {UsbResult::NoPermission, nullptr};
  // The board answers only on its own interface and endpoints.
  if (profile.interface_number != profile_.interface_number ||
      profile.out_endpoint != profile_.out_endpoint || profile.in_endpoint != profile_.in_endpoint ||
      profile.kind != profile_.kind)
    return {UsbResult::Failed, nullptr};
  ++opens_;
  // After Unplug bumps generation_, this device answers Gone for good, even once the board is
  // plugged back in.
  return {UsbResult::Ok, std::make_unique<Device>(shared_from_this(), generation_)};
}

// Called under mu_. An injected error is spent by exactly one transfer, which gets Failed; while
// muted, each transfer gets Timeout.
bool VirtualBoard::Refused(UsbResult& r) {
  if (inject_error_) {
    inject_error_ = false;
    r = UsbResult::Failed;
    return true;
  }
  if (std::chrono::steady_clock::now() < mute_until_) {
    r = UsbResult::Timeout;
    return true;
  }
  return false;
}

UsbResult VirtualBoard::Write(uint64_t generation, std::span<const uint8_t> packet, UsbTimeout timeout) {
  std::chrono::milliseconds latency;
  bool mute = false;
  {
    std::lock_guard lock(mu_);
    latency = latency_;
    mute = std::chrono::steady_clock::now() < mute_until_;
  }
  // The sleep runs outside the lock, so a read on the other endpoint is not held up; a muted board
  // uses up the whole timeout.
  std::this_thread::sleep_for(mute ? timeout : std::min<std::chrono::milliseconds>(latency, timeout));
  std::lock_guard lock(mu_);
  // Checked after the wait, so an unplug during it reports Gone.
  if (!plugged_ || generation != generation_) return UsbResult::Gone;
  if (UsbResult r; Refused(r)) return r;
  // A latency as long as the timeout means the packet never arrived: it is neither recorded nor
  // applied.
  if (latency >= timeout) return UsbResult::Timeout;
  received_.emplace_back(packet.begin(), packet.end());
  if (received_.size() > kKeptPackets) received_.pop_front();
  AdvanceProcess();  // up to now with the old output, then the new one holds
  const bool sets_output = Apply(packet);
  const int32_t after = model_ == Model::K8055 ? outputs_[2] : outputs_[0];
  // One decimal line per command that set the outputs, e.g. "128\n" for a count of 128, the value
  // after the command took effect.
  if (record_fd_ >= 0 && sets_output) {
    char line[8];
    auto [end, ec] = std::to_chars(line, line + sizeof line - 1, after);
    *end++ = '\n';
    [[maybe_unused]] const ssize_t n = ::write(record_fd_, line, static_cast<size_t>(end - line));
  }
  return UsbResult::Ok;
}

void VirtualBoard::RecordOutputTo(int fd) {
  std::lock_guard lock(mu_);
  record_fd_ = fd;
}

UsbResult VirtualBoard::Read(uint64_t generation, std::span<uint8_t> buffer, size_t& received,
                             UsbTimeout timeout) {
  // Zeroed first, so every error return reports no bytes.
  received = 0;
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds latency;
  bool answer_waits = true;
  Clock::duration until_report{};  // the K8055's next input report
  {
    std::lock_guard lock(mu_);
    latency = latency_;
    // The K8055 answers any read, the VM167 only when a reply is queued; a muted board answers
    // neither.
    answer_waits = (model_ == Model::K8055 || !replies_.empty()) && Clock::now() >= mute_until_;
    // Time left until the next report, never negative: with the last report 3 ms ago and a 10 ms
    // interval, 7 ms.
    if (model_ == Model::K8055)
      until_report = std::max(Clock::duration{}, last_report_ + poll_interval_ - Clock::now());
  }
  // The K8055 always has an input packet to give, one per polling interval;
  // the VM167 only answers a request, and otherwise the read runs into its
  // timeout.
  const Clock::duration due = std::max<Clock::duration>(latency, until_report);
  // For example, latency 1 ms, 7 ms until the report and a 100 ms timeout: the read sleeps 7 ms
  // and answers. With a 5 ms timeout, it sleeps 5 ms and returns Timeout.
  const bool in_time = answer_waits && due < timeout;
  std::this_thread::sleep_for(in_time ? due : Clock::duration(timeout));
  std::lock_guard lock(mu_);
  if (!plugged_ || generation != generation_) return UsbResult::Gone;
  if (UsbResult r; Refused(r)) return r;
  if (!in_time) return UsbResult::Timeout;
  // Set only when a report is delivered, so the next one is paced from this one.
  if (model_ == Model::K8055) last_report_ = Clock::now();
  std::vector<uint8_t> packet;
  if (model_ == Model::K8055) {
    AdvanceProcess();
    const Counts n = InputCounts();
    K8055Input in;
    in.status = 0x01;  // card address 0 and a set status bit: any value will do
    in.analog1 = static_cast<uint8_t>(n[0]);
    in.analog2 = static_cast<uint8_t>(n[1]);
    const K8055Packet p = EncodeK8055Input(in);
    packet.assign(p.begin(), p.end());
  } else {
    // Replies come out in the order their requests were applied.
    packet = std::move(replies_.front());
    replies_.erase(replies_.begin());
  }
  if (packet.size() > buffer.size()) return UsbResult::Failed;  // overflow, as the bus reports it
  std::copy(packet.begin(), packet.end(), buffer.begin());
  received = packet.size();
  return UsbResult::Ok;
}

// True only for commands that set the outputs (K8055 Reset and SetOutputs, VM167 SetPwm); Write
// records just those. Undecodable packets change nothing.
bool VirtualBoard::Apply(std::span<const uint8_t> packet) {
  if (model_ == Model::K8055) {
    const auto c = DecodeK8055Command(packet);
    if (!c) return false;
    if (c->command == kK8055Reset) outputs_ = {};
    if (c->command == kK8055SetOutputs)
      outputs_ = {c->outputs.digital, c->outputs.analog1, c->outputs.analog2};
    return c->command == kK8055Reset || c->command == kK8055SetOutputs;
  }
  const auto c = DecodeVM167Command(packet);
  if (!c) return false;
  const auto reply = [&](const VM167ReplyPacket& r) {
    replies_.emplace_back(r.Bytes().begin(), r.Bytes().end());
  };
  switch (c->op) {
    case VM167Op::ReadAnalog: {
      AdvanceProcess();
      // The index is held at 4, so a channel past 5 reads channel 5.
      reply(EncodeVM167AnalogReply(static_cast<uint16_t>(InputCounts()[std::min<size_t>(c->arg1, 4)])));
      break;
    }
    case VM167Op::ReadAllAnalog: {
      AdvanceProcess();
      const Counts n = InputCounts();
      VM167Counts counts{};
      for (size_t k = 0; k < counts.size(); ++k) counts[k] = static_cast<uint16_t>(n[k]);
      reply(EncodeVM167AllAnalogReply(counts));
      break;
    }
    case VM167Op::SetPwm:
      outputs_[0] = c->arg1;
      outputs_[1] = c->arg2;
      return true;
    case VM167Op::ReadDigital:
      reply(EncodeVM167DigitalReply(0));
      break;
    case VM167Op::WriteDigital:
      outputs_[2] = c->arg1;
      break;
    // The line mode is accepted and not modelled.
    case VM167Op::InOutMode:
      break;
    case VM167Op::ReadVersion:
      reply(EncodeVM167VersionReply({1, 0, 0, 0}));
      break;
  }
  return false;
}

void VirtualBoard::AdvanceProcess() {
  const auto now = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(now - plant_time_).count();
  const auto steps = static_cast<int64_t>(elapsed / kStepSeconds);
  if (steps <= 0) return;
  plant_time_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(steps * kStepSeconds));
  // The control output: K8055 analogue output 2, VM167 PWM 1 (its mean level).
  const uint8_t count = model_ == Model::K8055 ? outputs_[2] : outputs_[0];
  // A count of 255 gives 5 V; 128 gives about 2.51 V.
  const double u = count * 5.0 / 255.0;
  for (int64_t i = 0; i < std::min<int64_t>(steps, kMaxCatchUpSteps); ++i) (void)SimulateStep(*plant_, u);
}

// Held counts replace the plant. Otherwise channel 1 is the output, channel 2 the first lag, and
// channels 3 to 5 read 0, on an 8-bit scale for the K8055 and a 10-bit one for the VM167.
VirtualBoard::Counts VirtualBoard::InputCounts() {
  if (held_) return *held_;
  const int32_t full = model_ == Model::K8055 ? 255 : 1023;
  // After SimulateStep, x holds the first lag; sim_y is the output itself.
  return {VoltsToCount(plant_->sim_y, full), VoltsToCount(plant_->sim_x1, full), 0, 0, 0};
}

void VirtualBoard::SetLatency(std::chrono::milliseconds per_packet) {
  std::lock_guard lock(mu_);
  latency_ = per_packet;
}

void VirtualBoard::Unplug() {
  std::lock_guard lock(mu_);
  plugged_ = false;
  // Every device opened before this now answers Gone, and queued VM167 replies are dropped.
  ++generation_;
  replies_.clear();
}

void VirtualBoard::Plug() {
  std::lock_guard lock(mu_);
  // Outputs are reset only when an unplugged board comes back; calling Plug on a plugged board
  // keeps them.
  if (!plugged_) outputs_ = {};  // a board powers up with its outputs at 0
  plugged_ = true;
}

// Checked only by Open; devices already open keep working.
void VirtualBoard::DenyAccess(bool denied) {
  std::lock_guard lock(mu_);
  denied_ = denied;
}

void VirtualBoard::HoldInputs(std::optional<Counts> counts) {
  std::lock_guard lock(mu_);
  held_ = counts;
}

void VirtualBoard::SetPollInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mu_);
  poll_interval_ = interval;
}

void VirtualBoard::InjectError() {
  std::lock_guard lock(mu_);
  inject_error_ = true;
}

void VirtualBoard::MuteFor(std::chrono::milliseconds period) {
  std::lock_guard lock(mu_);
  // Measured from this call, so MuteFor(0) ends a mute at once.
  mute_until_ = std::chrono::steady_clock::now() + period;
}

void VirtualBoard::SetCardAddress(int card) {
  std::lock_guard lock(mu_);
  // Changes only which ids Open accepts; devices already open keep working.
  profile_ = model_ == Model::K8055 ? K8055Device(card) : VM167Device(card);
}

int32_t VirtualBoard::OutputCount() const {
  std::lock_guard lock(mu_);
  return model_ == Model::K8055 ? outputs_[2] : outputs_[0];
}

std::vector<std::vector<uint8_t>> VirtualBoard::Received() const {
  std::lock_guard lock(mu_);
  // A copy of up to 4096 of the latest packets, oldest first.
  return {received_.begin(), received_.end()};
}

int VirtualBoard::Opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}

}  // namespace pidlab::usb
