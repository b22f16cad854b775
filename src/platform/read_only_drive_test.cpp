// A drive's image file told by its first bytes at every operation: a raw
// image replaced by an archive of another, then by a capture, is read as
// what it holds each time; the archive and the capture refuse every change
// with their reason and stay as they were.
#include <gtest/gtest.h>

#include <string>

#include "platform/disk_file_drive.h"
#include "support/test_support.h"

namespace {

using vxtest::readHostFile;
using vxtest::runCommand;
using vxtest::shellQuote;

std::string labelOf(vx::Drive& d) {
  uint8_t boot[512], root[512];
  if (d.readSector(2, 0, boot) != 0) return "(not ready)";
  const int root_sector = (boot[14] | boot[15] << 8) + boot[16] * (boot[22] | boot[23] << 8);
  if (d.readSector(2, root_sector, root) != 0) return "(no root)";
  return std::string(reinterpret_cast<char*>(root), 11);
}

TEST(ReadOnlyDrive, TheFileIsToldByItsFirstBytesAtEveryOperation) {
  const std::string dir = vxtest::makeTempDir();
  const std::string disk = dir + "/disk.img";
  ASSERT_FALSE(vxtest::makeImage(dir, "disk.img", 360, "PLAIN", {{"A.TXT", "a", 0, ""}}).empty());
  ASSERT_FALSE(vxtest::makeImage(dir, "other.img", 720, "ZIPPED", {{"B.TXT", "b", 0, ""}}).empty());
  vx::DiskFileDrive drive(disk);
  EXPECT_EQ(labelOf(drive), "PLAIN      ");
  EXPECT_TRUE(drive.writeAll("NEW.TXT", "written"));

  // The same name now an archive of another image.
  ASSERT_EQ(runCommand("cd " + shellQuote(dir) + " && zip -q set.zip other.img && mv set.zip disk.img"), 0);
  EXPECT_EQ(drive.holds(), vx::DiskFileDrive::Holds::kArchive);
  EXPECT_EQ(labelOf(drive), "ZIPPED     ");
  EXPECT_EQ(drive.readAll("B.TXT").value_or("?"), "b");
  const std::string zip = readHostFile(disk);
  const std::string refusal = "read-only: other.img is inside the archive disk.img";
  EXPECT_EQ(drive.cannotWrite("NEW.TXT"), refusal);
  EXPECT_FALSE(drive.writeAll("NEW.TXT", "written"));
  EXPECT_EQ(drive.lastError(), refusal);
  EXPECT_FALSE(drive.remove("B.TXT"));
  EXPECT_EQ(drive.lastError(), refusal);
  EXPECT_FALSE(drive.rename("B.TXT", "C.TXT"));
  EXPECT_EQ(drive.lastError(), refusal);
  EXPECT_EQ(drive.openRandom("REC.DTA"), nullptr);
  EXPECT_EQ(drive.lastError(), refusal);
  EXPECT_EQ(readHostFile(disk), zip);

  // Then a flux capture.
  vxtest::writeHostFile(disk, std::string("SCP\x00\x00\x00\x00", 7));
  EXPECT_EQ(drive.holds(), vx::DiskFileDrive::Holds::kCapture);
  EXPECT_FALSE(drive.writeAll("NEW.TXT", "written"));
  EXPECT_EQ(drive.lastError(), "read-only: disk.img is a flux capture (SCP)");
  EXPECT_EQ(readHostFile(disk), std::string("SCP\x00\x00\x00\x00", 7));
  EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(dir)), "disk.img\nother.img\n");
}

}  // namespace
