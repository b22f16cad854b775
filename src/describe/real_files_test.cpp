// Kill, Rename and View on diskette images made by mtools: afterwards mdir
// shows the change and fsck.fat finds the image sound.
#include <gtest/gtest.h>

#include "describe/cat_fixture.h"

namespace {

using namespace vxtest;

struct OnImage : CatFixture {
  std::string image;
  std::vector<std::string> records = {
      rec("UTILS       ", "UTILS", "Vol. Name ", "", "03/05/85", "     0"),
      rec("README  .TXT", "UTILS", "", "", "03/05/85", "    24"),
      rec("SORT    .EXE", "UTILS", "", "", "03/05/85", "  1900"),
      rec("KEEP    .DAT", "UTILS", "", "", "03/05/85", "     4"),
  };
  OnImage() {
    std::string text;
    for (int i = 1; i <= 25; ++i) text += "Line " + std::to_string(i) + "\r\n";
    image = makeImage(dir, "UTILS.IMG", 360, "UTILS",
                      {{"README.TXT", text, 0, "1985-03-05 10:00:00"},
                       {"SORT.EXE", std::string(1900, 's'), 0, "1985-03-05 10:00:00"},
                       {"KEEP.DAT", "keep", 0, "1985-03-05 10:00:00"}});
    mapDrive('A', image);
    writeCatalogue(records, indexText({{"UTILS", 1, 4}}, 4));
  }
  bool listed(const std::string& mdir_name) {
    return mdirListing(image).find(mdir_name) != std::string::npos;
  }
};

TEST(CatOnImage, KillDeletesTheFileFromTheImage) {
  OnImage f;
  ASSERT_FALSE(f.image.empty());
  ASSERT_TRUE(f.listed("SORT     EXE"));
  f.run("PgDn PgDn Alt-K \"y\" \"a\"");
  EXPECT_FALSE(f.listed("SORT     EXE"));
  EXPECT_TRUE(f.listed("KEEP     DAT"));
  EXPECT_EQ(mtypeFile(f.image, "KEEP.DAT"), "keep");
  std::string report;
  EXPECT_TRUE(fsckClean(f.image, &report)) << report;
  EXPECT_EQ(f.record(3), std::string(80, '/') + "\r\n");
  // A second kill of the same name finds nothing: a beep, the drive again.
  f.records[2] = rec("SORT    .EXE", "UTILS", "", "", "03/05/85", "  1900");
  f.writeCatalogue(f.records, indexText({{"UTILS", 1, 4}}, 4));
  f.run("PgDn PgDn Alt-K \"y\" \"a\" Esc");
  EXPECT_EQ(f.record(3), f.records[2]);
  EXPECT_TRUE(fsckClean(f.image, &report)) << report;
}

TEST(CatOnImage, RenameChangesTheNameOnTheImage) {
  OnImage f;
  ASSERT_FALSE(f.image.empty());
  f.run("PgDn PgDn Alt-N \"2\" \"qsort.com\" Enter \"a\"");
  EXPECT_FALSE(f.listed("SORT     EXE"));
  EXPECT_TRUE(f.listed("QSORT    COM"));
  EXPECT_EQ(mtypeFile(f.image, "QSORT.COM"), std::string(1900, 's'));
  std::string report;
  EXPECT_TRUE(fsckClean(f.image, &report)) << report;
  EXPECT_EQ(f.record(3), rec("QSORT   .COM", "UTILS", "", "", "03/05/85", "  1900"));
  // A name the image already has: refused, nothing changes.
  f.run("PgDn PgDn Alt-N \"2\" \"keep.dat\" Enter \"a\" Enter Esc");
  EXPECT_TRUE(f.listed("QSORT    COM"));
  EXPECT_EQ(mtypeFile(f.image, "KEEP.DAT"), "keep");
  EXPECT_TRUE(fsckClean(f.image, &report)) << report;
}

TEST(CatOnImage, ViewShowsATextFileFromTheImage) {
  OnImage f;
  ASSERT_FALSE(f.image.empty());
  f.run("PgDn Alt-V \"A\"");
  EXPECT_EQ(f.row(1, 22, 57), "README  .TXT   03/05/85     24 bytes");
  EXPECT_EQ(f.row(3, 1, 6), "Line 1");
  EXPECT_EQ(f.row(20, 1, 7), "Line 18");
  f.run("PgDn Alt-V \"A\" Enter");
  EXPECT_EQ(f.row(9, 1, 7), "Line 25");
  EXPECT_EQ(f.row(23, 33, 46), "<End of File> ");
  // Nothing was written to the image by viewing.
  std::string report;
  EXPECT_TRUE(fsckClean(f.image, &report)) << report;
}

// A drive with no diskette: the deletion and the rename fail as for a
// missing file, and nothing is written.
TEST(CatOnImage, ADriveWithoutDisketteChangesNothing) {
  OnImage f;
  f.mapDrive('B', f.dir + "/NO-SUCH.IMG");
  f.run("PgDn PgDn Alt-K \"y\" \"b\" Esc");
  EXPECT_EQ(f.record(3), f.records[2]);
  f.run("PgDn PgDn Alt-N \"2\" \"x.y\" Enter \"b\" Enter Esc");
  EXPECT_EQ(f.record(3), f.records[2]);
  EXPECT_FALSE(hostFileExists(f.dir + "/NO-SUCH.IMG"));
}

}  // namespace
