// The K8055 (VM110) packets against their byte layout, both directions.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "board/Scaling.h"
#include "board/usb/K8055Protocol.h"

namespace pidlab::usb {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the K8055 packet layer against its byte layout in both directions: host commands, the
// board's input reports and the device profile for each card address. ToBytes copies a fixed-size
// K8055Packet into a vector so gtest can compare and print it next to the expected bytes. Command
// cases are encoded, then decoded again by the board-side reader. Input cases are decoded, then
// re-encoded. Length limits and the clamp from an output count to a byte are tested on their own.
Bytes ToBytes(const K8055Packet& p) {
  return Bytes(p.begin(), p.end());
}

TEST(K8055ProtocolTest, DeviceIdsAndEndpointsForEachCardAddress) {
  for (int card = 0; card < 4; ++card) {
    const UsbDeviceProfile d = K8055Device(card);
    EXPECT_EQ(d.vendor_id, 0x10CF);
    // Only the product id moves with the card address: cards 0 to 3 give 0x5500 to 0x5503, and
    // every other field is the same for each card.
    EXPECT_EQ(d.product_id, 0x5500 + card);
    EXPECT_EQ(d.interface_number, 0);
    EXPECT_EQ(d.out_endpoint, 0x01);
    EXPECT_EQ(d.in_endpoint, 0x81);
    EXPECT_EQ(d.kind, EndpointKind::Interrupt);
    EXPECT_TRUE(d.detach_kernel_driver) << "the kernel's HID driver holds the interface";
  }
}

TEST(K8055ProtocolTest, HostPacketsHaveTheCommandFirstAndEveryOutputAfter) {
  const struct {
    const char* what;
    K8055Packet packet;
    Bytes bytes;
  } cases[] = {
      {"reset", EncodeK8055Reset(), {0, 0, 0, 0, 0, 0, 0, 0}},
      {"all outputs 0", EncodeK8055SetOutputs({}), {5, 0, 0, 0, 0, 0, 0, 0}},
      {"analogue 2 only", EncodeK8055SetOutputs({.analog2 = 200}), {5, 0, 0, 200, 0, 0, 0, 0}},
      {"each output its own value",
       EncodeK8055SetOutputs({.digital = 0xA5, .analog1 = 0x12, .analog2 = 0xFE}),
       {5, 0xA5, 0x12, 0xFE, 0, 0, 0, 0}},
      {"full scale", EncodeK8055SetOutputs({255, 255, 255}), {5, 255, 255, 255, 0, 0, 0, 0}},
  };
  // Each packet is compared byte for byte, then decoded, so the host's encoder and the virtual
  // board's decoder are held to the same layout.
  for (const auto& c : cases) {
    EXPECT_EQ(ToBytes(c.packet), c.bytes) << c.what;
    // The board reads back what the host meant.
    const auto command = DecodeK8055Command(c.packet);
    ASSERT_TRUE(command) << c.what;
    EXPECT_EQ(command->command, c.bytes[0]) << c.what;
    // Bytes 1 to 3 are digital, analogue 1 and analogue 2. The last four bytes stay 0 in every
    // case.
    EXPECT_EQ(command->outputs, (K8055Outputs{c.bytes[1], c.bytes[2], c.bytes[3]})) << c.what;
  }
}

TEST(K8055ProtocolTest, InputPacketsDecodeAtZeroMidAndFullScale) {
  // The two channels differ in each case, so a swap shows.
  const struct {
    Bytes bytes;
    // Counters are read low byte first: bytes 0x34, 0x12 at positions 4 and 5 give 0x1234.
    K8055Input in;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {{0x11, 0x02, 128, 0, 0, 0, 0, 0}, {.digital = 0x11, .status = 0x02, .analog1 = 128, .analog2 = 0}},
      {{0, 0, 0, 128, 0, 0, 0, 0}, {.analog1 = 0, .analog2 = 128}},
      {{0x1F, 0x31, 255, 128, 0x34, 0x12, 0xFF, 0xFF},
       {.digital = 0x1F,
        .status = 0x31,
        .analog1 = 255,
        .analog2 = 128,
        .counter1 = 0x1234,
        .counter2 = 0xFFFF}},
      {{0, 0, 1, 255, 0, 0, 0, 0}, {.analog1 = 1, .analog2 = 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto in = DecodeK8055Input(c.bytes);
    ASSERT_TRUE(in);
    EXPECT_EQ(*in, c.in);
    // Re-encoding the decoded report must give back all eight bytes, including the counters and
    // status.
    EXPECT_EQ(ToBytes(EncodeK8055Input(c.in)), c.bytes);  // what the virtual board sends
  }
}

TEST(K8055ProtocolTest, ShortInputPacketsAreRefusedLongOnesReadUpToEightBytes) {
  const Bytes full = {1, 2, 3, 4, 5, 6, 7, 8, 99, 99};
  // Any length from 0 to 7 is refused. The 10-byte packet is accepted with its two trailing 99s
  // ignored, so counter2 comes from bytes 7 and 8 and reads 0x0807.
  for (size_t n = 0; n < 8; ++n) {
    EXPECT_FALSE(DecodeK8055Input(std::span(full.data(), n))) << n << " bytes";
  }
  const auto in = DecodeK8055Input(full);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->analog1, 3);
  EXPECT_EQ(in->counter2, 0x0807);
}

TEST(K8055ProtocolTest, BoardSideReadsShortCommandsWithMissingBytesAsZero) {
  EXPECT_FALSE(DecodeK8055Command(Bytes{}));
  // Only the command byte is needed: {5, 7} reads as command 5 with digital 7 and both analogue
  // outputs 0.
  const auto c = DecodeK8055Command(Bytes{5, 7});
  ASSERT_TRUE(c);
  EXPECT_EQ(c->command, 5);
  EXPECT_EQ(c->outputs, (K8055Outputs{.digital = 7}));
}

// Manual mode can ask for counts outside 0..255: the byte holds the nearest
// end instead of wrapping (357 would wrap to 101).
TEST(OutputCountToByteTest, CountsOutsideTheByteAreHeldAtItsEnds) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const struct {
    int32_t count;
    uint8_t byte;
  } cases[] = {{0, 0},     {1, 1},      {127, 127}, {255, 255}, {256, 255},
               {357, 255}, {kMax, 255}, {-1, 0},    {-51, 0},   {kMin, 0}};
  for (const auto& c : cases) EXPECT_EQ(OutputCountToByte(c.count), c.byte) << "count " << c.count;
}

}  // namespace
}  // namespace pidlab::usb
