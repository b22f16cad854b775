// Archives of diskette images in a drive: "A: = SET.zip" is a box of its
// images, catalogued by option 1 with F12 between them exactly as the same
// images unpacked into a folder box are; a change onto an image inside an
// archive is refused with its reason and nothing is written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "media/capture_writer.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;
using vxtest::runCommand;
using vxtest::shellQuote;

const vxtest::ImageFile kReadMe{"README.TXT", "read me\r\n", 0, "1991-05-04 12:00:00"};

// Three images made by mtools in `folder`, named out of their archive order.
void makeSet(const std::string& folder) {
  ASSERT_EQ(runCommand("mkdir -p " + shellQuote(folder)), 0);
  ASSERT_FALSE(vxtest::makeImage(folder, "GAMMA.IMG", 360, "GAMMA", {kReadMe}).empty());
  ASSERT_FALSE(vxtest::makeImage(folder, "ALPHA.IMG", 1440, "ALPHA", {kReadMe}).empty());
  ASSERT_FALSE(vxtest::makeImage(folder, "BETA.IMG", 720, "BETA",
                                 {kReadMe, {"SECOND.TXT", "2", 0, "1991-05-04 12:00:00"}})
                   .empty());
}

// Option 1 over three disks, F12 between them, then the list of disks.
const std::string kThreeDisks = ReadFixture::kNewCatalogue +
                                " \"1\" \"A\" Enter Enter \"Y\"" + " F12 \"A\" Enter \"Y\"" +
                                " F12 \"A\" Enter \"Y\" Esc \"6\"";

struct Tool {
  const char* file;
  const char* command;  // run in the images' folder
};

class ArchiveBoxRoad : public ::testing::TestWithParam<Tool> {};

TEST_P(ArchiveBoxRoad, IsCataloguedWithF12AsTheFolderOfItsImagesIs) {
  unsetenv("VOLARIX_DISK_A");
  ReadFixture unpacked;
  const std::string disks = unpacked.dir + "/disks";
  makeSet(disks);
  unpacked.mapDrive('A', disks + "/*.IMG");
  unpacked.run(kThreeDisks);
  EXPECT_EQ(unpacked.machine->keysLeft(), 0u);
  EXPECT_EQ(unpacked.row(4, 1, 28), "ALPHA    Double-Sided 1.44M ");
  EXPECT_EQ(unpacked.row(5, 1, 28), "BETA     Double-Sided 720K  ");
  EXPECT_EQ(unpacked.row(6, 1, 28), "GAMMA    Double-Sided 9-sect");
  unsetenv("VOLARIX_DISK_A");

  ReadFixture boxed;
  const std::string archive = boxed.dir + "/" + GetParam().file;
  ASSERT_EQ(runCommand("cd " + shellQuote(disks) + " && { " + GetParam().command + " " +
                       shellQuote(archive) + " GAMMA.IMG ALPHA.IMG BETA.IMG; } >/dev/null 2>&1"),
            0);
  const std::string before = vxtest::readHostFile(archive);
  boxed.mapDrive('A', archive);
  boxed.run(kThreeDisks);
  EXPECT_EQ(boxed.machine->keysLeft(), 0u);
  EXPECT_EQ(boxed.machine->title(),
            std::string("VOLARIX  A: ") + GetParam().file + ":GAMMA.IMG (3/3)");
  EXPECT_EQ(boxed.file("VX7-FILE.DTA"), unpacked.file("VX7-FILE.DTA"));
  EXPECT_EQ(boxed.file("VX7-FILE.DT2"), unpacked.file("VX7-FILE.DT2"));
  EXPECT_EQ(vxtest::readHostFile(archive), before);
  unsetenv("VOLARIX_DISK_A");
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveBoxRoad,
                         ::testing::Values(Tool{"SET.zip", "zip -q"}, Tool{"SET.7z", "7z a -bd"},
                                           Tool{"SET.tar.xz", "tar -cJf"},
                                           Tool{"SET.tgz", "tar -czf"}),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                           std::string name;
                           for (const char* c = info.param.file + 4; *c; ++c)
                             if (*c != '.') name += *c;
                           return name;
                         });

// Captures in a box: a flux capture, a bit-cell capture and a zip holding
// another, each written from the raw images of the folder box above; the
// same catalogue, and none of the captures changed.
TEST(CaptureBoxRoad, IsCataloguedWithF12AsTheRawImagesAre) {
  unsetenv("VOLARIX_DISK_A");
  ReadFixture unpacked;
  const std::string disks = unpacked.dir + "/disks";
  makeSet(disks);
  unpacked.mapDrive('A', disks + "/*.IMG");
  unpacked.run(kThreeDisks);
  unsetenv("VOLARIX_DISK_A");

  ReadFixture captured;
  const std::string caps = captured.dir + "/caps";
  ASSERT_EQ(runCommand("mkdir -p " + shellQuote(caps)), 0);
  vxtest::CaptureOptions o;
  o.speed = 0.98;
  o.jitter = 0.05;
  vxtest::writeHostFile(caps + "/1.scp",
                        vxtest::scpOfImage(vxtest::readHostFile(disks + "/ALPHA.IMG"), 1440, o));
  vxtest::writeHostFile(caps + "/2.hfe", vxtest::hfeOfImage(vxtest::readHostFile(disks + "/BETA.IMG"),
                                                            720, false, o));
  vxtest::writeHostFile(captured.dir + "/GAMMA.HFE",
                        vxtest::hfeOfImage(vxtest::readHostFile(disks + "/GAMMA.IMG"), 360, true, o));
  ASSERT_EQ(runCommand("cd " + shellQuote(captured.dir) + " && zip -q caps/3.zip GAMMA.HFE"), 0);
  const std::string before = vxtest::commandOutput("cat " + shellQuote(caps) + "/* | md5sum");
  captured.mapDrive('A', caps + "/*");
  captured.run(kThreeDisks);
  EXPECT_EQ(captured.machine->keysLeft(), 0u);
  EXPECT_EQ(captured.machine->title(), "VOLARIX  A: 3.zip:GAMMA.HFE (3/3)");
  EXPECT_EQ(captured.file("VX7-FILE.DTA"), unpacked.file("VX7-FILE.DTA"));
  EXPECT_EQ(captured.file("VX7-FILE.DT2"), unpacked.file("VX7-FILE.DT2"));
  EXPECT_EQ(vxtest::commandOutput("cat " + shellQuote(caps) + "/* | md5sum"), before);
  unsetenv("VOLARIX_DISK_A");
}

// Option 3's one-disk list written onto the diskette in A:: an image inside
// an archive, or a capture, refuses it before anything is written, and the
// screen says why.
TEST(ReadOnlyWrite, TheOneDiskListIsRefusedOnAnArchiveAndACapture) {
  ReadFixture made;
  const std::string disks = made.dir + "/disks";
  makeSet(disks);
  const std::string zip = made.dir + "/SET.zip";
  ASSERT_EQ(runCommand("cd " + shellQuote(disks) + " && zip -q " + shellQuote(zip) +
                       " ALPHA.IMG BETA.IMG >/dev/null 2>&1"),
            0);
  const std::string scp = made.dir + "/ALPHA.scp";
  vxtest::writeHostFile(scp, vxtest::scpOfImage(vxtest::readHostFile(disks + "/ALPHA.IMG"), 1440, {}));
  const struct {
    std::string file, reason;
  } cases[] = {
      {zip, "A:VX7: read-only: ALPHA.IMG is inside the archive SET.zip"},
      {scp, "A:VX7: read-only: ALPHA.scp is a flux capture (SCP)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    unsetenv("VOLARIX_DISK_A");
    ReadFixture f;
    const std::string before = vxtest::readHostFile(c.file);
    f.mapDrive('A', c.file);
    f.run(ReadFixture::kNewCatalogue +
          " \"1\" \"A\" Enter Enter \"Y\" Esc \"3\" \"ALPHA\" Enter \"1\" \"A\"");
    EXPECT_EQ(f.row(14, 20, 66), "Cannot write A:VX7 - check the disk in drive A:");
    const std::string row = f.row(16);
    const size_t from = row.find_first_not_of(' '), to = row.find_last_not_of(' ');
    EXPECT_EQ(from == std::string::npos ? "" : row.substr(from, to - from + 1), c.reason);
    EXPECT_EQ(vxtest::readHostFile(c.file), before);
    // Nothing beside it either: no copy was begun.
    EXPECT_EQ(vxtest::commandOutput("ls -A " + shellQuote(made.dir)), "ALPHA.scp\nSET.zip\ndisks\n");
  }
  unsetenv("VOLARIX_DISK_A");
}

// A bare gzip or xz of one image is that image: a drive of its own, read
// as the raw image it holds.
TEST(ArchiveDrive, ABareCompressedImageIsReadAsTheImage) {
  unsetenv("VOLARIX_DISK_A");
  ReadFixture raw;
  const std::string image = vxtest::makeImage(raw.dir, "GAMES.IMG", 360, "", {kReadMe});
  ASSERT_FALSE(image.empty());
  raw.mapDrive('A', image);
  const std::string keys = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter \"GAMES\" Enter \"Y\" Esc";
  raw.run(keys);
  EXPECT_EQ(raw.machine->keysLeft(), 0u);
  for (const char* tool : {"gzip -c", "xz -c", "bzip2 -c"}) {
    SCOPED_TRACE(tool);
    ReadFixture packed;
    const std::string file = packed.dir + "/GAMES.IMG.Z9";
    ASSERT_EQ(runCommand(std::string(tool) + " " + shellQuote(image) + " > " + shellQuote(file)), 0);
    packed.mapDrive('A', file);
    packed.run(keys);
    EXPECT_EQ(packed.machine->keysLeft(), 0u);
    EXPECT_EQ(packed.machine->title(), "");  // no box
    EXPECT_EQ(packed.file("VX7-FILE.DTA"), raw.file("VX7-FILE.DTA"));
    EXPECT_EQ(packed.file("VX7-FILE.DT2"), raw.file("VX7-FILE.DT2"));
  }
}

}  // namespace
