// Invariant: every packet a board may send is refused when too short or
// decoded to counts whose volts are finite (within 0..5 V for the K8055's
// 8-bit converter); what the encoders write decodes to the same values; and
// a loop on the board, fed the decoded inputs one packet a tick, keeps every
// real of its state finite.

#include <cmath>
#include <memory>
#include <span>

#include "board/Board.h"
#include "board/Scaling.h"
#include "board/usb/K8055Protocol.h"
#include "board/usb/VM167Protocol.h"
#include "engine/EngineStartup.h"
#include "engine/SampleTick.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace pidlab;
using namespace pidlab::usb;

// The inputs of the packet read last; outputs are taken as they come.
class PacketBoard final : public Board {
 public:
  int32_t OpenBoard(OpenMode) override { return 0; }
  BoardInputs ReadInputs() override { return inputs; }
  void WriteOutput(int32_t count) override { FUZZ_CHECK(OutputCountToByte(count) <= 255); }
  BoardInputs inputs;
};

bool ReadK8055(std::span<const uint8_t> p, BoardInputs& in) {
  const auto d = DecodeK8055Input(p);
  FUZZ_CHECK(d.has_value() == (p.size() >= kK8055PacketSize));
  const auto command = DecodeK8055Command(p);
  FUZZ_CHECK(command.has_value() == !p.empty());
  if (command && command->command == kK8055SetOutputs) {
    const auto again = DecodeK8055Command(EncodeK8055SetOutputs(command->outputs));
    FUZZ_CHECK(again && again->command == kK8055SetOutputs && again->outputs == command->outputs);
  }
  if (!d) return false;
  // The input layout is lossless: the packet is exactly what the encoder writes.
  const K8055Packet written = EncodeK8055Input(*d);
  FUZZ_CHECK(std::equal(written.begin(), written.end(), p.begin()));
  in = {};
  in.y_meas = K8055CountToVolts(d->analog1);
  in.x = K8055CountToVolts(d->analog2);
  FUZZ_CHECK(in.y_meas >= 0 && in.y_meas <= 5 && in.x >= 0 && in.x <= 5);
  return true;
}

bool ReadVM167(std::span<const uint8_t> p, BoardInputs& in) {
  if (const auto n = DecodeVM167Analog(p)) {
    FUZZ_CHECK(DecodeVM167Analog(EncodeVM167AnalogReply(*n).Bytes()) == n);
  }
  if (const auto digital = DecodeVM167Digital(p)) {
    FUZZ_CHECK(DecodeVM167Digital(EncodeVM167DigitalReply(*digital).Bytes()) == digital);
  }
  if (const auto version = DecodeVM167Version(p)) {
    FUZZ_CHECK(DecodeVM167Version(EncodeVM167VersionReply(*version).Bytes()) == version);
  }
  if (const auto command = DecodeVM167Command(p)) {
    FUZZ_CHECK(!p.empty() && static_cast<uint8_t>(command->op) == p[0]);
  }
  const auto counts = DecodeVM167AllAnalog(p);
  if (!counts) return false;
  FUZZ_CHECK(DecodeVM167AllAnalog(EncodeVM167AllAnalogReply(*counts).Bytes()) == counts);
  double v[kVM167AnalogChannels];
  for (int i = 0; i < kVM167AnalogChannels; ++i) {
    v[i] = VM167CountToVolts((*counts)[i]);
    FUZZ_CHECK(std::isfinite(v[i]) && v[i] >= 0);
  }
  in = {v[0], v[1], v[2], v[3], v[4], true};
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Byte 0 picks the board; then packets, each a length byte and its bytes.
  const bool vm167 = data[0] & 1;
  static auto s = std::make_unique<ControllerState>();
  *s = ControllerState();
  PacketBoard board;
  StartEngine(*s, board, 1u);
  for (size_t pos = 1; pos < size;) {
    const size_t len = std::min<size_t>(data[pos] % (kVM167MaxPacket + 1), size - pos - 1);
    const std::span<const uint8_t> packet(data + pos + 1, len);
    pos += 1 + len;
    if (vm167 ? ReadVM167(packet, board.inputs) : ReadK8055(packet, board.inputs)) {
      SampleTick(*s, board);
      fuzz::CheckStateFinite(*s);
    }
  }
  return 0;
}
