// Kill and Rename in VX7-CAT on a diskette image inside an archive: the
// change is refused with its reason, the record stays, and the archive is
// as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "describe/cat_fixture.h"

namespace {

using namespace vxtest;

struct InArchive : CatFixture {
  std::string archive;
  std::vector<std::string> records = {
      rec("UTILS       ", "UTILS", "Vol. Name ", "", "03/05/85", "     0"),
      rec("SORT    .EXE", "UTILS", "", "", "03/05/85", "  1900"),
      rec("KEEP    .DAT", "UTILS", "", "", "03/05/85", "     4"),
  };
  InArchive() {
    unsetenv("VOLARIX_DISK_A");
    const std::string image = makeImage(dir, "UTILS.IMG", 360, "UTILS",
                                        {{"SORT.EXE", std::string(1900, 's'), 0, "1985-03-05 10:00:00"},
                                         {"KEEP.DAT", "keep", 0, "1985-03-05 10:00:00"}});
    archive = dir + "/SET.zip";
    EXPECT_EQ(runCommand("cd " + shellQuote(dir) + " && zip -q SET.zip UTILS.IMG && rm UTILS.IMG"), 0);
    mapDrive('A', archive);
    writeCatalogue(records, indexText({{"UTILS", 1, 3}}, 3));
  }
  ~InArchive() { unsetenv("VOLARIX_DISK_A"); }
};

TEST(CatInArchive, KillAndRenameAreRefusedAndNothingChanges) {
  InArchive f;
  const std::string before = readHostFile(f.archive);
  // Why, in the 26 columns beside the question, and the drive asked again.
  f.run("PgDn Alt-K \"y\" \"a\"");
  EXPECT_EQ(f.row(16, 27, 80), "Which drive?               A:SORT.EXE: read-only:     ");
  EXPECT_EQ(f.row(17, 54, 80), "UTILS.IMG is inside the... ");  // wrapped at a blank
  EXPECT_EQ(f.record(2), f.records[1]);
  f.run("PgDn Alt-N \"2\" \"qsort.com\" Enter \"a\"");
  EXPECT_EQ(f.row(16, 53, 80), "read-only: UTILS.IMG is...  ");
  EXPECT_EQ(f.record(2), f.records[1]);
  EXPECT_EQ(readHostFile(f.archive), before);
}

}  // namespace
