// VX7-CAT's changes made whole: a disk rename walked at every fault point
// with the catalogue in a folder and on a diskette image, and each record
// written made safe on the disk before the next one is shown.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/catalogue_commit.h"
#include "describe/cat_fixture.h"
#include "platform/drives.h"
#include "support/fault_walk.h"

namespace {

using namespace vxtest;

struct Catalogued : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),
      rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100"),
      rec("GAME    .EXE", "GAMES", "Games     ", "A game", "05/06/84", " 40000"),
      rec("NOTES   .TXT", "WORK", "", "", "03/17/84", "  2048"),
  };
  std::string idx = indexText({{"WORK", 1, 4}, {"GAMES", 3, 3}}, 4);
  bool on_image = false;
  std::string image_dir, image, image_bytes;

  explicit Catalogued(bool image_catalogue) : on_image(image_catalogue) {
    writeParameters();
    if (!on_image) return;
    image_dir = makeTempDir();
    image = makeImage(image_dir, "CAT.IMG", 360, "CATALOG",
                      {{"VX7-FILE.DTA", oldDta(), 0, ""}, {"VX7-FILE.DT2", idx, 0, ""}});
    image_bytes = readHostFile(image);
    params.item(vx::kDataDrive) = "B:";
    writeParameters();
    mapDrive('B', image);
  }
  std::string oldDta() const {
    std::string d;
    for (const std::string& r : records) d += r;
    return d + endMark();
  }
  void reset() {
    if (on_image) {
      runCommand("rm -rf " + shellQuote(image_dir) + "/.[!.]*");
      writeHostFile(image, image_bytes);
    } else {
      runCommand("rm -f " + shellQuote(dir) + "/VX7-FILE.*");
      writeCatalogue(records, idx);
    }
  }
  void act(const std::string& keys) {
    run(keys, false);
    machine->discardScript();
  }
  // A catalogue file as a user finds it (on the image: through mtools).
  std::string catalogueFile(const std::string& name) const {
    return on_image ? mtypeFile(image, name) : file(name);
  }
  bool pendingLeft() const {
    if (on_image) {
      const std::string listing = mdirListing(image);
      return listing.find("DT$") != std::string::npos || listing.find("D2$") != std::string::npos;
    }
    return hostFileExists(dir + "/VX7-FILE.DT$") || hostFileExists(dir + "/VX7-FILE.D2$");
  }
  // The next start: a change cut off is finished or undone.
  void restart() {
    vx::DriveTable files(config);
    vx::recoverCatalogue(files, params);
  }
  bool screenSays(const std::string& text) const {
    return machine->visibleText().find(text) != std::string::npos;
  }
};

class DiskRenameWalk : public ::testing::TestWithParam<bool> {};

TEST_P(DiskRenameWalk, LeavesTheOldNameEverywhereOrTheNewOneEverywhere) {
  Catalogued f(GetParam());
  if (f.on_image) ASSERT_FALSE(f.image.empty());
  std::string new_dta = f.oldDta();
  for (int n : {0, 1, 3}) new_dta.replace(82 * n + 12, 8, "OFFICE  ");
  const std::string new_idx = indexText({{"OFFICE", 1, 4}, {"GAMES", 3, 3}}, 4);
  int old_points = 0, new_points = 0;
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn Alt-N \"1\" \"office\" Enter"); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const bool said = f.screenSays("The disk keeps its name: ");
        f.restart();
        const std::string dta = f.catalogueFile("VX7-FILE.DTA");
        const std::string dt2 = f.catalogueFile("VX7-FILE.DT2");
        const bool old_whole = dta == f.oldDta() && dt2 == f.idx;
        const bool new_whole = dta == new_dta && dt2 == new_idx;
        EXPECT_TRUE(old_whole || new_whole) << dta << dt2;
        EXPECT_FALSE(f.pendingLeft());
        old_points += old_whole;
        new_points += new_whole;
        if (f.on_image) {
          std::string report;
          EXPECT_TRUE(fsckClean(f.image, &report)) << report;
        }
        // A failure that left the old name was told.
        if (p.fired && !p.cut && old_whole) EXPECT_TRUE(said);
      });
  std::printf("disk rename (%s): %d fault points, %d old, %d new\n",
              f.on_image ? "image" : "folder", walk.points, old_points, new_points);
  EXPECT_GT(old_points, 0);
  EXPECT_GT(new_points, 0);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DiskRenameWalk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OnAnImage" : "InAFolder");
                         });

// A failed write of the new index leaves the records with their old name.
TEST(DiskRename, AnIndexThatCannotBeWrittenLeavesTheRecordsAsTheyWere) {
  Catalogued f(false);
  f.reset();
  {
    vx::FaultInjector fail;
    // The new record file is written first, the new index second.
    fail.failAt(vx::FaultOp::Write, 2, ENOSPC, {.sticky = true});
    f.act("PgDn Alt-N \"1\" \"office\" Enter");
  }
  EXPECT_TRUE(f.screenSays("The disk keeps its name: VX7-FILE.DT2: No space left on device"));
  f.restart();
  EXPECT_EQ(f.dta(), f.oldDta());
  EXPECT_EQ(f.file("VX7-FILE.DT2"), f.idx);
}

// Each description ended with Enter is synced before the next record is
// shown: the log holds a sync of the record file after every record write.
TEST(RecordWrites, EachRecordIsSafeOnTheDiskBeforeTheNextIsShown) {
  Catalogued f(false);
  f.reset();
  vx::FaultInjector count;
  f.act("PgDn \"4\" Enter \"Deep\" Enter \"4\" Enter \"Fun\" Enter");
  std::vector<std::string> writes_and_syncs;
  for (const std::string& line : count.log())
    if (line.find("VX7-FILE.DTA") != std::string::npos &&
        (line.rfind("pwrite", 0) == 0 || line.rfind("fsync", 0) == 0))
      writes_and_syncs.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> expected = {"pwrite", "fsync", "pwrite", "fsync"};
  EXPECT_EQ(writes_and_syncs, expected);
  EXPECT_EQ(f.record(2).substr(30, 4), "Deep");
  EXPECT_NE(f.record(3).find("Fun"), std::string::npos);
}

}  // namespace
