// Boxes of diskette images: which images a pattern or a list file names,
// F12 and Shift-F12 putting the next one into their drive, the title that
// tells which image is in which drive, and the same diskette still in the
// drive for the program started next.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/drives.h"
#include "platform/image_box.h"
#include "support/test_support.h"

namespace {

// The volume label of what drive 0 (A:) holds now, read from its root.
std::string labelInA(vx::DriveTable& t) {
  // The root directory follows the reserved sectors and the FATs, whose sizes are little-endian
  // words in the boot sector. A usual 360K diskette gives 1 + 2 * 2 = 5. The first 11 bytes there
  // are the name field of the first entry, padded with blanks, which is why the expected labels
  // are 11 characters long.
  uint8_t boot[512], root[512];
  if (t.readSector(0, 2, 0, boot) != 0) return "(not ready)";
  int root_sector = (boot[14] | boot[15] << 8) + boot[16] * (boot[22] | boot[23] << 8);
  if (t.readSector(0, 2, root_sector, root) != 0) return "(no root)";
  return std::string(reinterpret_cast<char*>(root), 11);
}

class ImageBoxes : public ::testing::Test {
 protected:
  // Putting a diskette in sets these variables for the whole process, so a choice left by another
  // test, or by the shell, could decide which image a box starts with.
  void SetUp() override {
    unsetenv("VOLARIX_DISK_A");
    unsetenv("VOLARIX_DISK_B");
    dir = vxtest::makeTempDir();
    for (const char* label : {"ONE", "TWO", "THREE"})
      ASSERT_FALSE(vxtest::makeImage(dir, std::string(label) + ".img", 360, label, {}).empty());
  }
  void TearDown() override {
    unsetenv("VOLARIX_DISK_A");
    unsetenv("VOLARIX_DISK_B");
  }
  // An empty b leaves drive B out of the configuration altogether.
  vx::MachineConfig config(const std::string& a, const std::string& b = "") {
    vx::MachineConfig c;
    c.current_dir = dir;
    c.drives['A'] = a;
    if (!b.empty()) c.drives['B'] = b;
    return c;
  }
  std::string dir;
};

// The images are made as ONE, TWO, THREE but expected as ONE, THREE, TWO, so the order comes from
// the sorted names and not from when the files were made.
TEST_F(ImageBoxes, APatternHoldsItsImagesInNameOrderAndF12GoesRound) {
  vx::DriveTable t(config(dir + "/*.img"));
  EXPECT_EQ(labelInA(t), "ONE        ");
  EXPECT_EQ(t.title(), "VOLARIX  A: ONE.img (1/3)");
  const vx::Key f12 = vx::Key::ext(vx::scan::kF12);
  EXPECT_TRUE(t.takeSwapKey(f12));
  EXPECT_EQ(labelInA(t), "THREE      ");
  EXPECT_EQ(t.title(), "VOLARIX  A: THREE.img (2/3)");
  EXPECT_TRUE(t.takeSwapKey(f12));
  EXPECT_EQ(labelInA(t), "TWO        ");
  EXPECT_TRUE(t.takeSwapKey(f12));
  EXPECT_EQ(labelInA(t), "ONE        ");  // after the last, the first
  // Other keys are the program's.
  EXPECT_FALSE(t.takeSwapKey(vx::Key::ext(vx::scan::kF1 + 9)));
  EXPECT_FALSE(t.takeSwapKey(vx::Key::character(13)));
}

TEST_F(ImageBoxes, AListFileNamesImagesRelativeToItself) {
  // The list mixes a comment, a relative name, a blank line and an absolute path with blanks on
  // both sides, all with CR LF ends. Two images must remain, hence 1/2 in the title.
  vxtest::writeHostFile(dir + "/games.lst", "# my games\r\nTWO.img\r\n\r\n  " + dir +
                                                "/ONE.img  \r\n");
  vx::DriveTable t(config(dir + "/games.lst", dir + "/THREE.img"));
  EXPECT_EQ(labelInA(t), "TWO        ");
  // B holds a single image and no box, so its name stands without a count.
  EXPECT_EQ(t.title(), "VOLARIX  A: TWO.img (1/2)  B: THREE.img");
  t.takeSwapKey(vx::Key::ext(vx::scan::kF12));
  EXPECT_EQ(labelInA(t), "ONE        ");
}

TEST_F(ImageBoxes, ShiftF12ChangesTheSecondBox) {
  // THREE before TWO is not name order: a list keeps the order of its lines.
  vxtest::writeHostFile(dir + "/b.lst", "THREE.img\nTWO.img\n");
  vx::DriveTable t(config(dir + "/*.img", dir + "/b.lst"));
  EXPECT_EQ(t.title(), "VOLARIX  A: ONE.img (1/3)  B: THREE.img (1/2)");
  EXPECT_TRUE(t.takeSwapKey(vx::Key::ext(vx::scan::kShiftF12)));
  // Only B moves on; A still shows its first image.
  EXPECT_EQ(t.title(), "VOLARIX  A: ONE.img (1/3)  B: TWO.img (2/2)");
}

TEST_F(ImageBoxes, WithoutABoxNoKeyIsTakenAndThereIsNoTitle) {
  vx::DriveTable t(config(dir + "/ONE.img"));
  EXPECT_FALSE(t.takeSwapKey(vx::Key::ext(vx::scan::kF12)));
  EXPECT_EQ(t.title(), "");
}

TEST_F(ImageBoxes, AnEmptyBoxIsANotReadyDrive) {
  // No file ends in .imd, so the pattern is a box but holds nothing.
  vx::DriveTable t(config(dir + "/*.imd"));
  uint8_t buffer[512];
  EXPECT_EQ(t.readSector(0, 2, 0, buffer), 128);
  EXPECT_EQ(t.title(), "VOLARIX  A: (no image)");
  EXPECT_EQ(t.notReadyReason(0), dir + "/*.imd: no diskette image matches");
  // The key counts as taken because a box exists, even though next() returns at once when there
  // are no images.
  EXPECT_TRUE(t.takeSwapKey(vx::Key::ext(vx::scan::kF12)));  // nothing to change, no harm
  vx::DriveTable missing(config(dir + "/none.lst"));
  EXPECT_EQ(missing.readSector(0, 2, 0, buffer), 128);
  // A list that cannot be opened gives the host's reason, unlike a pattern without matches, which
  // has a message of its own.
  EXPECT_EQ(missing.notReadyReason(0), dir + "/none.lst: No such file or directory");
}

TEST_F(ImageBoxes, TheTitleShowsNoControlCharactersOfAFileName) {
  // An Esc and a BEL inside the name would form a terminal sequence that sets the window title if
  // they were printed as they are.
  const std::string odd = dir + "/odd\x1b]2;x\x07.img";
  ASSERT_EQ(vxtest::runCommand("cp " + vxtest::shellQuote(dir + "/ONE.img") + " " +
                               vxtest::shellQuote(odd)),
            0);
  vxtest::writeHostFile(dir + "/odd.lst", odd + "\n");
  vx::DriveTable t(config(dir + "/odd.lst"));
  // Each of the two control bytes becomes one "?", and the printable characters between them stay.
  EXPECT_EQ(t.title(), "VOLARIX  A: odd?]2;x?.img (1/1)");
}

TEST_F(ImageBoxes, TheNextProgramFindsTheSameDiskette) {
  {
    // The inner block destroys the first table, so that only the environment can carry the choice
    // over to the second one.
    vx::DriveTable t(config(dir + "/*.img"));
    t.takeSwapKey(vx::Key::ext(vx::scan::kF12));
    EXPECT_EQ(labelInA(t), "THREE      ");
  }
  vx::DriveTable next(config(dir + "/*.img"));  // a hand-over: a new machine
  EXPECT_EQ(labelInA(next), "THREE      ");
  // THREE is found again at index 1 of the sorted names, shown as 2/3; a fresh start would show
  // ONE.
  EXPECT_EQ(next.title(), "VOLARIX  A: THREE.img (2/3)");
}

// An archive of images is a box of its diskette images in the order of
// their names; a pattern or list takes an archive's images in its place; the
// next program finds the same member in the drive; a bare gzip of one image
// is that image, no box.
TEST_F(ImageBoxes, AnArchiveIsABoxOfItsImages) {
  const std::string zip = dir + "/SET.zip";
  ASSERT_EQ(vxtest::runCommand("cd " + vxtest::shellQuote(dir) +
                               " && echo notes > README.TXT && mkdir -p sub && cp TWO.img sub/ &&"
                               " zip -q -r SET.zip TWO.img THREE.img README.TXT sub"),
            0);
  {
    vx::DriveTable t(config(zip));
    EXPECT_EQ(labelInA(t), "THREE      ");
    EXPECT_EQ(t.title(), "VOLARIX  A: SET.zip:THREE.img (1/3)");
    EXPECT_TRUE(t.takeSwapKey(vx::Key::ext(vx::scan::kF12)));
    EXPECT_EQ(labelInA(t), "TWO        ");
    EXPECT_EQ(t.title(), "VOLARIX  A: SET.zip:TWO.img (2/3)");
    EXPECT_TRUE(t.takeSwapKey(vx::Key::ext(vx::scan::kF12)));
    EXPECT_EQ(t.title(), "VOLARIX  A: SET.zip:sub/TWO.img (3/3)");
  }
  vx::DriveTable next(config(zip));  // a hand-over: a new machine
  EXPECT_EQ(next.title(), "VOLARIX  A: SET.zip:sub/TWO.img (3/3)");
  unsetenv("VOLARIX_DISK_A");
  // What the first listing found is kept for the programs started next,
  // for the archive as it was: README.TXT is no diskette. Changed, the
  // archive is looked into again.
  std::string kept;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VOLARIX_ARCHIVE_", 0) == 0) kept = *e;
  EXPECT_NE(kept.find("\nREADME.TXT"), std::string::npos) << kept;
  ASSERT_EQ(vxtest::runCommand("cd " + vxtest::shellQuote(dir) +
                               " && cp ONE.img README.TXT && zip -q SET.zip README.TXT"),
            0);
  vx::DriveTable changed(config(zip));
  EXPECT_EQ(changed.title(), "VOLARIX  A: SET.zip:README.TXT (1/4)");
  unsetenv("VOLARIX_DISK_A");
  ASSERT_EQ(vxtest::runCommand("cd " + vxtest::shellQuote(dir) +
                               " && echo notes > README.TXT && zip -q SET.zip README.TXT"),
            0);

  vx::DriveTable pattern(config(dir + "/[OS]*"));
  EXPECT_EQ(pattern.title(), "VOLARIX  A: ONE.img (1/4)");
  pattern.takeSwapKey(vx::Key::ext(vx::scan::kF12));
  EXPECT_EQ(pattern.title(), "VOLARIX  A: SET.zip:THREE.img (2/4)");
  unsetenv("VOLARIX_DISK_A");

  ASSERT_EQ(vxtest::runCommand("gzip -c " + vxtest::shellQuote(dir + "/ONE.img") + " > " +
                               vxtest::shellQuote(dir + "/ONE.img.gz")),
            0);
  vx::DriveTable bare(config(dir + "/ONE.img.gz"));
  EXPECT_EQ(bare.title(), "");
  EXPECT_EQ(labelInA(bare), "ONE        ");

  // An archive with no diskette in it is an empty box that says so.
  ASSERT_EQ(vxtest::runCommand("cd " + vxtest::shellQuote(dir) + " && zip -q NONE.zip README.TXT"), 0);
  vx::DriveTable none(config(dir + "/NONE.zip"));
  uint8_t buffer[512];
  EXPECT_EQ(none.readSector(0, 2, 0, buffer), 128);
  EXPECT_EQ(none.notReadyReason(0), dir + "/NONE.zip: the archive holds no diskette image");
}

TEST(ImageBoxSpec, PatternsAndListFilesAreBoxes) {
  EXPECT_TRUE(vx::isImageBoxSpec("/d/disks/*.img"));
  EXPECT_TRUE(vx::isImageBoxSpec("/d/disk?.img"));
  // The ending is compared without regard to case.
  EXPECT_TRUE(vx::isImageBoxSpec("/d/GAMES.LST"));
  EXPECT_FALSE(vx::isImageBoxSpec("/d/games.img"));
  EXPECT_FALSE(vx::isImageBoxSpec("/dev/sdb"));
}

}  // namespace
