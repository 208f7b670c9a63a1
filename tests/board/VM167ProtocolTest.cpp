// The VM167 packets against their byte layout, both directions.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/usb/VM167Protocol.h"

namespace pidlab::usb {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the packet's byte view into a vector so EXPECT_EQ can compare it with a literal list and
// print both sides on a mismatch.
template <typename Packet>
Bytes ToBytes(const Packet& p) {
  return Bytes(p.Bytes().begin(), p.Bytes().end());
}

TEST(VM167ProtocolTest, DeviceIdsAndEndpointsForBothCards) {
  // Card index 0 and 1 select products 0x1670 and 0x1671. The vendor, interface, bulk endpoints
  // and kind are the same for both cards.
  const uint16_t products[] = {0x1670, 0x1671};
  for (int card = 0; card < 2; ++card) {
    const UsbDeviceProfile d = VM167Device(card);
    EXPECT_EQ(d.vendor_id, 0x10CF);
    EXPECT_EQ(d.product_id, products[card]);
    EXPECT_EQ(d.interface_number, 0);
    EXPECT_EQ(d.out_endpoint, 0x01);
    EXPECT_EQ(d.in_endpoint, 0x81);
    EXPECT_EQ(d.kind, EndpointKind::Bulk);
  }
}

// Channels go out as channel minus one: channel 1 sends 0 and channel 5 sends 4. Values outside 1
// to 5 are clamped first, so 0 sends 0 and 9 sends 4.
TEST(VM167ProtocolTest, RequestsCarryTheirCodeAndArguments) {
  const struct {
    const char* what;
    VM167Request request;
    Bytes bytes;
  } cases[] = {
      {"read channel 1", EncodeVM167ReadAnalog(1), {0, 0}},
      {"read channel 5", EncodeVM167ReadAnalog(5), {0, 4}},
      {"channel below 1 held at 1", EncodeVM167ReadAnalog(0), {0, 0}},
      {"channel above 5 held at 5", EncodeVM167ReadAnalog(9), {0, 4}},
      {"read all", EncodeVM167ReadAllAnalog(), {1}},
      {"PWM 1 only", EncodeVM167SetPwm(200, 0), {3, 200, 0}},
      {"both PWM", EncodeVM167SetPwm(0, 255), {3, 0, 255}},
      {"read digital", EncodeVM167ReadDigital(), {4}},
      {"write digital", EncodeVM167WriteDigital(0x5A), {5, 0x5A}},
      {"modes 0, 0", EncodeVM167InOutMode(0, 0), {8, 0, 0}},
      {"modes 1, 0", EncodeVM167InOutMode(1, 0), {8, 1, 0}},
      {"version", EncodeVM167ReadVersion(), {11}},
  };
  // Each request is checked twice: first its encoded bytes, then the board-side decode of those
  // same bytes back into opcode and arguments.
  for (const auto& c : cases) {
    EXPECT_EQ(ToBytes(c.request), c.bytes) << c.what;
    // The board reads back what the host meant.
    const auto command = DecodeVM167Command(c.request.Bytes());
    ASSERT_TRUE(command) << c.what;
    EXPECT_EQ(static_cast<uint8_t>(command->op), c.bytes[0]) << c.what;
    // Arguments the request does not carry decode as 0. For example, "read all" is the single byte
    // {1}, so both arg1 and arg2 are 0.
    EXPECT_EQ(command->arg1, c.bytes.size() > 1 ? c.bytes[1] : 0) << c.what;
    EXPECT_EQ(command->arg2, c.bytes.size() > 2 ? c.bytes[2] : 0) << c.what;
  }
}

// A read-all reply starts with its code 1 and then holds five counts as low byte, high byte. So
// 0xFF, 0x03 gives 0x3FF = 1023, and 0x00, 0x01 gives 256.
TEST(VM167ProtocolTest, ReadAllRepliesDecodeLowByteFirstAtZeroMidAndFullScale) {
  const struct {
    Bytes bytes;
    VM167Counts counts;
  } cases[] = {
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {{1, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, {512, 0, 0, 0, 0}},
      {{1, 0xFF, 0x03, 0x00, 0x02, 0, 0, 1, 0, 0x00, 0x01}, {1023, 512, 0, 1, 256}},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x03}, {0, 0, 0, 0, 1023}},  // the last channel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto counts = DecodeVM167AllAnalog(c.bytes);
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts, c.counts);
    // Encoding the decoded counts must give back the same 11 bytes, so the reply is checked in
    // both directions.
    EXPECT_EQ(ToBytes(EncodeVM167AllAnalogReply(c.counts)), c.bytes);  // what the virtual board sends
  }
}

TEST(VM167ProtocolTest, OneChannelDigitalAndVersionRepliesDecode) {
  for (uint16_t count : {0, 512, 1023}) {
    const VM167ReplyPacket r = EncodeVM167AnalogReply(count);
    // A one-channel reply is {0, low, high}. For example, 512 becomes {0, 0x00, 0x02}.
    EXPECT_EQ(ToBytes(r), (Bytes{0, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)}));
    EXPECT_EQ(DecodeVM167Analog(r.Bytes()), count);
  }
  EXPECT_EQ(DecodeVM167Digital(Bytes{4, 0xC3}), 0xC3);
  EXPECT_EQ(DecodeVM167Version(Bytes{11, 1, 2, 3, 4}), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(VM167ProtocolTest, RepliesTooShortForTheirAnswerAreRefused) {
  const Bytes eleven = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const auto first = [&](size_t n) { return std::span(eleven.data(), n); };
  // The shortest accepted lengths are 11 bytes for read-all, 3 for one channel, 2 for digital and
  // 5 for version. Every shorter prefix is refused.
  for (size_t n = 0; n < 11; ++n) EXPECT_FALSE(DecodeVM167AllAnalog(first(n))) << n << " bytes";
  for (size_t n = 0; n < 3; ++n) EXPECT_FALSE(DecodeVM167Analog(first(n))) << n << " bytes";
  for (size_t n = 0; n < 2; ++n) EXPECT_FALSE(DecodeVM167Digital(first(n))) << n << " bytes";
  for (size_t n = 0; n < 5; ++n) EXPECT_FALSE(DecodeVM167Version(first(n))) << n << " bytes";
  // A longer buffer, as a 64-byte read gives, reads its first bytes.
  std::vector<uint8_t> long_reply(64, 0);
  // Bytes 9 and 10 hold the fifth channel, low byte first. The 53 trailing zeros after the
  // eleventh byte are ignored.
  long_reply[9] = 0xFF;
  long_reply[10] = 0x03;
  EXPECT_EQ(DecodeVM167AllAnalog(long_reply), (VM167Counts{0, 0, 0, 0, 1023}));
}

TEST(VM167ProtocolTest, BoardSideRefusesEmptyAndUnknownRequests) {
  EXPECT_FALSE(DecodeVM167Command(Bytes{}));
  // Codes with no request defined are refused even when argument bytes follow them.
  for (uint8_t code : {2, 6, 7, 9, 10, 12, 255})
    EXPECT_FALSE(DecodeVM167Command(Bytes{code, 1, 2})) << int{code};
}

}  // namespace
}  // namespace pidlab::usb
