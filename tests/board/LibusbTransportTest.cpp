// The libusb transport on whatever bus this machine has. Test machines have
// no board, so the open must come back as "not there" (or no USB at all, in
// a container) without a device and without crashing; the programs' drivers
// then read zero and say why.

#include <gtest/gtest.h>

#include <string>

#include "board/Board.h"
#include "board/usb/K8055Protocol.h"
#include "board/usb/UsbBoardDriver.h"
#include "board/usb/UsbTransport.h"
#include "board/usb/VM167Protocol.h"

namespace pidlab::usb {
namespace {

TEST(LibusbTransportTest, OpeningABoardThatIsNotThereGivesNoDevice) {
  auto transport = MakeLibusbTransport();
  for (const UsbDeviceProfile& profile : {K8055Device(0), VM167Device(0)}) {
    const UsbOpenResult r = transport->Open(profile);
    if (r.result == UsbResult::Ok) GTEST_SKIP() << "a board is plugged in here";
    EXPECT_EQ(r.device, nullptr);
    EXPECT_TRUE(r.result == UsbResult::NotFound || r.result == UsbResult::Failed ||
                r.result == UsbResult::NoPermission)
        << static_cast<int>(r.result);
  }
}

TEST(LibusbTransportTest, DriversWithoutABoardSayNotOkAndReadZero) {
  for (auto make : {&MakeK8055Driver, &MakeVM167Driver}) {
    auto driver = make(MakeLibusbTransport(), {});
    const int32_t result = driver->OpenBoard(OpenMode::AtStartup);
    if (result >= 0) GTEST_SKIP() << "a board is plugged in here";
    EXPECT_NE(driver->Fault(), BoardFault::None) << "the reason is known";
    EXPECT_TRUE(std::string(BoardStatusText(result, driver->Fault())).starts_with("Not ok!"));
    driver->WriteOutput(100);
    EXPECT_EQ(driver->ReadInputs().y_meas, 0.0);
  }
}

}  // namespace
}  // namespace pidlab::usb
