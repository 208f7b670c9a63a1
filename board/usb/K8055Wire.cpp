// The K8055 (VM110) on the native driver: analogue input 1 is y_meas, input
// 2 is x, the control signal goes to analogue output 2.

#include <array>

#include "board/Scaling.h"
#include "board/usb/K8055Protocol.h"
#include "board/usb/UsbBoardDriver.h"

namespace pidlab::usb {
namespace {

class K8055Wire final : public BoardWire {
 public:
  explicit K8055Wire(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  UsbDeviceProfile Device(int card) const override { return K8055Device(card); }
  int Cards() const override { return kK8055Cards; }

  UsbResult Start(UsbDevice& device, OpenMode, InputCounts& in) override {
    const K8055Packet reset = EncodeK8055Reset();
    const UsbResult r = device.Write(reset, timeout_);
    if (r != UsbResult::Ok) return r;
    outputs_ = {};  // a reset board has every output at 0
    return ReadInputs(device, in);
  }

  UsbResult SendOutput(UsbDevice& device, uint8_t count, UsbTimeout timeout) override {
    // One packet sets every output: the others go out as last set.
    outputs_.analog2 = count;
    const K8055Packet packet = EncodeK8055SetOutputs(outputs_);
    return device.Write(packet, timeout);
  }

  UsbResult ReadInputs(UsbDevice& device, InputCounts& in) override {
    std::array<uint8_t, 64> buffer{};  // room for any packet a full-speed endpoint sends
    size_t received = 0;
    const UsbResult r = device.Read(buffer, received, timeout_);
    if (r != UsbResult::Ok) return r;
    const auto packet = DecodeK8055Input(std::span(buffer.data(), received));
    if (!packet) return UsbResult::Timeout;  // a short packet tells nothing
    in.n[0] = packet->analog1;
    in.n[1] = packet->analog2;
    return UsbResult::Ok;
  }

  BoardInputs ToVolts(const InputCounts& in) const override {
    BoardInputs v;
    v.y_meas = K8055CountToVolts(in.n[0]);
    v.x = K8055CountToVolts(in.n[1]);
    return v;
  }

 private:
  const std::chrono::milliseconds timeout_;
  K8055Outputs outputs_;
};

}  // namespace

std::unique_ptr<UsbBoardDriver> MakeK8055Driver(std::shared_ptr<UsbTransport> transport,
                                                DriverTiming timing) {
  return std::make_unique<UsbBoardDriver>(std::move(transport),
                                          std::make_unique<K8055Wire>(timing.transfer_timeout), timing);
}

}  // namespace pidlab::usb
