// A folder of diskette images in drive A: catalogued in one run of option 1
// with F12 between the disks, then listed by option 6.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;

TEST(ImageBoxRoad, AFolderOfImagesIsCataloguedWithF12AndListed) {
  unsetenv("VOLARIX_DISK_A");
  ReadFixture f;
  const std::string disks = f.dir + "/disks";
  ASSERT_EQ(vxtest::runCommand("mkdir -p " + vxtest::shellQuote(disks)), 0);
  const vxtest::ImageFile file{"README.TXT", "read me\r\n", 0, "1991-05-04 12:00:00"};
  ASSERT_FALSE(vxtest::makeImage(disks, "ALPHA.IMG", 1440, "ALPHA", {file}).empty());
  ASSERT_FALSE(vxtest::makeImage(disks, "BETA.IMG", 720, "BETA",
                                       {file, {"SECOND.TXT", "2", 0, "1991-05-04 12:00:00"}}).empty());
  const std::string gamma = vxtest::makeImage(disks, "GAMMA.IMG", 360, "GAMMA", {file});
  ASSERT_FALSE(gamma.empty());
  // The fourth is an ImageDisk file made from a copy of a 160K diskette.
  const std::string raw = vxtest::makeImage(f.dir, "delta.raw", 160, "DELTA", {file});
  ASSERT_EQ(vxtest::runCommand("dsktrans -itype raw -otype imd -format ibm160 " +
                               vxtest::shellQuote(raw) + " " +
                               vxtest::shellQuote(disks + "/DELTA.IMD") + " >/dev/null 2>&1"),
            0);
  f.mapDrive('A', disks + "/*");

  // Each disk: option 1's drive question, the label proposed, Y (the first
  // one also at the data disk prompt of the new catalogue); then F12 puts
  // the next image in.
  const std::string next = " F12 \"A\" Enter \"Y\"";
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\"" + next + next + next +
        " Esc \"6\"");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.machine->title(), "VOLARIX  A: GAMMA.IMG (4/4)");
  EXPECT_EQ(f.row(1, 28, 52), "Names of Disks in Catalog");
  EXPECT_EQ(f.row(4, 1, 28), "ALPHA    Double-Sided 1.44M ");
  EXPECT_EQ(f.row(5, 1, 28), "BETA     Double-Sided 720K  ");
  EXPECT_EQ(f.row(6, 1, 28), "DELTA    Single-Sided 8-sect");
  EXPECT_EQ(f.row(7, 1, 28), "GAMMA    Double-Sided 9-sect");
  const std::string index = f.file("VX7-FILE.DT2");
  EXPECT_EQ(index.substr(0, 7), "4\r\n9\r\n\"");  // 4 disks: 4 volume entries and 5 files
  unsetenv("VOLARIX_DISK_A");
}

// The README's road as written: a folder of images, two of them without a
// volume label, catalogued in one run of option 1 with Enter, Y and F12.
// An image without a label is proposed under the name volarix add gives it
// (its file name without the extension, in capitals, cut to 8), never the
// name of the disk before it.
TEST(ImageBoxRoad, ImagesWithoutLabelsAreProposedTheirFileNames) {
  unsetenv("VOLARIX_DISK_A");
  ReadFixture f;
  const std::string disks = f.dir + "/disks";
  ASSERT_EQ(vxtest::runCommand("mkdir -p " + vxtest::shellQuote(disks)), 0);
  const vxtest::ImageFile file{"README.TXT", "read me\r\n", 0, "1991-05-04 12:00:00"};
  ASSERT_FALSE(vxtest::makeImage(disks, "ALPHA.IMG", 360, "ALPHA", {file}).empty());
  ASSERT_FALSE(vxtest::makeImage(disks, "BETA.IMG", 360, "BETA", {file}).empty());
  ASSERT_FALSE(vxtest::makeImage(disks, "games.img", 360, "", {file}).empty());
  ASSERT_FALSE(vxtest::makeImage(disks, "nolabel-disk.img", 180, "", {file}).empty());
  f.mapDrive('A', disks + "/*");

  const std::string next = " F12 \"A\" Enter \"Y\"";
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\"" + next + next +
        " F12 \"A\"");
  // The last disk's name question: the file name proposed, and why.
  EXPECT_EQ(f.row(7, 40, 72), "Disk does not have a volume name.");
  EXPECT_EQ(f.row(8, 40, 74), "Prompt shows the image file's name:");
  EXPECT_EQ(f.row(10, 55, 62), "NOLABEL-");
  // The program started next finds the same image in the drive: Enter, Y.
  f.run(ReadFixture::kStart + " \"1\" \"A\" Enter \"Y\" Esc \"6\"");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(1, 28, 52), "Names of Disks in Catalog");
  EXPECT_EQ(f.row(4, 1, 28), "ALPHA    Double-Sided 9-sect");
  EXPECT_EQ(f.row(5, 1, 28), "BETA     Double-Sided 9-sect");
  EXPECT_EQ(f.row(6, 1, 28), "GAMES    Double-Sided 9-sect");
  EXPECT_EQ(f.row(7, 1, 28), "NOLABEL- Single-Sided 9-sect");
  EXPECT_EQ(f.file("VX7-FILE.DT2").substr(0, 7), "4\r\n8\r\n\"");  // 4 volume entries, 4 files
  unsetenv("VOLARIX_DISK_A");
}

}  // namespace
