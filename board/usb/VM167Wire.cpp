// The VM167 on the native driver: analogue inputs 1..5 are y_meas, x, xad3,
// xad4, xad5; the control signal goes to PWM output 1, PWM 2 stays at 0.

#include <array>

#include "board/Scaling.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/VM167Protocol.h"

namespace pidlab::usb {
namespace {

class VM167Wire final : public BoardWire {
 public:
  explicit VM167Wire(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  UsbDeviceProfile Device(int card) const override { return VM167Device(card); }
  int Cards() const override { return kVM167Cards; }

  UsbResult Start(UsbDevice& device, OpenMode, InputCounts& in) override {
    // The digital lines keep the board's power-up mode (inputs): the program
    // does not use them, and a lab may have switches wired to them, which a
    // line-mode request would turn into outputs driven low.
    return ReadInputs(device, in);
  }

  UsbResult SendOutput(UsbDevice& device, uint8_t count, UsbTimeout timeout) override {
    const VM167Request pwm = EncodeVM167SetPwm(count, 0);
    return device.Write(pwm.Bytes(), timeout);
  }

  UsbResult ReadInputs(UsbDevice& device, InputCounts& in) override {
    const VM167Request ask = EncodeVM167ReadAllAnalog();
    UsbResult r = device.Write(ask.Bytes(), timeout_);
    if (r != UsbResult::Ok) return r;
    std::array<uint8_t, kVM167MaxPacket> reply{};
    size_t received = 0;
    r = device.Read(reply, received, timeout_);
    if (r != UsbResult::Ok) return r;
    const auto counts = DecodeVM167AllAnalog(std::span(reply.data(), received));
    if (!counts) return UsbResult::Timeout;  // a short reply tells nothing
    for (size_t k = 0; k < counts->size(); ++k) in.n[k] = (*counts)[k];
    return UsbResult::Ok;
  }

  BoardInputs ToVolts(const InputCounts& in) const override {
    BoardInputs v;
    v.y_meas = VM167CountToVolts(in.n[0]);
    v.x = VM167CountToVolts(in.n[1]);
    v.xad3 = VM167CountToVolts(in.n[2]);
    v.xad4 = VM167CountToVolts(in.n[3]);
    v.xad5 = VM167CountToVolts(in.n[4]);
    v.has_extra_inputs = true;
    return v;
  }

 private:
  const std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<UsbBoardDriver> MakeVM167Driver(std::shared_ptr<UsbTransport> transport,
                                                DriverTiming timing) {
  return std::make_unique<UsbBoardDriver>(std::move(transport),
                                          std::make_unique<VM167Wire>(timing.transfer_timeout), timing);
}

}  // namespace pidlab::usb
