// A USB floppy drive is a block device: a loop device over an image made by
// mtools stands in for it (root only; skipped elsewhere). The catalogue read
// through the device is the image file's, byte for byte; a device with no
// diskette behind it is a drive that is not ready, with the host's reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;
using vxtest::shellQuote;

// A loop device bound to a file, let go of at the end of the test.
struct LoopDevice {
  std::string device;
  explicit LoopDevice(const std::string& file) {
    int status = 0;
    std::string out = vxtest::commandOutput(
        "PATH=\"$PATH:/usr/sbin:/sbin\" losetup -f --show " + shellQuote(file) + " 2>/dev/null",
        &status);
    if (status == 0 && out.size() > 1) device = out.substr(0, out.size() - 1);
  }
  ~LoopDevice() {
    if (!device.empty())
      vxtest::runCommand("PATH=\"$PATH:/usr/sbin:/sbin\" losetup -d " + shellQuote(device));
  }
};

TEST(BlockDevice, AUsbFloppyDriveReadsAsItsImage) {
  setenv("TZ", "UTC", 1);
  ReadFixture f;
  const std::string image = vxtest::makeImage(
      f.dir, "floppy.img", 1440, "USBDISK",
      {{"README.TXT", "read me\r\n", 0, "1991-05-04 12:00:00"},
       {"BIG.DAT", std::string(1100000, 'b'), 0, "1994-07-08 09:10:00"}});
  ASSERT_FALSE(image.empty());
  LoopDevice loop(image);
  if (loop.device.empty()) GTEST_SKIP() << "no loop device can be made here";
  const std::string keys = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc";

  ReadFixture from_file;
  from_file.mapDrive('A', image);
  from_file.run(keys);
  EXPECT_EQ(from_file.machine->keysLeft(), 0u);

  f.mapDrive('A', loop.device);
  f.run(keys);
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  ASSERT_NE(f.file("VX7-FILE.DTA"), "");
  EXPECT_EQ(f.file("VX7-FILE.DTA"), from_file.file("VX7-FILE.DTA"));
  EXPECT_EQ(f.file("VX7-FILE.DT2"), from_file.file("VX7-FILE.DT2"));
}

TEST(BlockDevice, ADeviceWithNoDiskIsNotReadyWithTheHostsReason) {
  // A loop device let go of again: the device is there, nothing is behind it.
  const std::string dir = vxtest::makeTempDir();
  const std::string image = vxtest::makeImage(dir, "x.img", 360, "", {});
  std::string device;
  {
    LoopDevice loop(image);
    if (loop.device.empty()) GTEST_SKIP() << "no loop device can be made here";
    device = loop.device;
  }
  vx::MachineConfig config;
  config.current_dir = dir;
  config.drives['A'] = device;
  vx::ScriptedMachine pc(config);
  uint8_t buffer[512];
  const int status = pc.readSector(0, 1, buffer);
  if (status == 0) GTEST_SKIP() << device << " was taken again meanwhile";
  EXPECT_EQ(status, 128);
  const std::string reason = pc.driveNotReadyReason(0);
  EXPECT_NE(reason.find(device), std::string::npos) << reason;
}

}  // namespace
