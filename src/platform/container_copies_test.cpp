// The copy of a container that a change is written into, held by its run
// from the moment it is made until it has been renamed in place: another
// program starting meanwhile (which clears what killed runs left beside the
// container and in TMPDIR) leaves it alone. Containers made by dsktrans
// from images made by mtools, read back by dsktrans and mtools.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ground/fault_injection.h"
#include "media/container_image.h"
#include "platform/disk_file_drive.h"
#include "support/test_support.h"

namespace {

using vxtest::shellQuote;

TEST(ContainerCopy, AStartDuringACommitLeavesTheCopyAlone) {
  const std::string dir = vxtest::makeTempDir();
  const std::string raw =
      vxtest::makeImage(dir, "raw360.img", 360, "ARCHIVE", {{"README.TXT", "read me", 0, ""}});
  ASSERT_FALSE(raw.empty());
  const std::string path = raw + ".imd";
  ASSERT_EQ(vxtest::runCommand("dsktrans -itype raw -otype imd -format ibm360 " +
                               shellQuote(raw) + " " + shellQuote(path) + " >/dev/null 2>&1"),
            0);
  bool started = false, done = false;
  std::string why;
  {
    vx::FaultInjector at;
    // The moment the copy, written by libdsk and synced, takes its place.
    at.atCall("rename .raw360.img.imd.vx-", [&] {
      vx::DiskFileDrive next_start(path);
      vx::removeStaleContainerScratch();
      started = true;
    });
    vx::DiskFileDrive drive(path);
    done = drive.writeAll("NEW.TXT", "new");
    why = drive.lastError();
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(done) << why;
  const std::string back = dir + "/back.img";
  ASSERT_EQ(vxtest::runCommand("dsktrans -otype raw " + shellQuote(path) + " " +
                               shellQuote(back) + " >/dev/null 2>&1"),
            0);
  EXPECT_EQ(vxtest::mtypeFile(back, "NEW.TXT"), "new");
  EXPECT_EQ(vxtest::mtypeFile(back, "README.TXT"), "read me");
  std::string report;
  EXPECT_TRUE(vxtest::fsckClean(back, &report)) << report;
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(dir)),
            "back.img\nraw360.img\nraw360.img.imd\n");
}

}  // namespace
