// VX7-CAT's changes made whole: a disk rename walked at every fault point
// with the catalogue in a folder and on a diskette image, and each record
// written made safe on the disk before the next one is shown.
#include <gtest/gtest.h>

#include <unistd.h>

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
  bool screenSays(const std::string& text) const {
    return machine->visibleText().find(text) != std::string::npos;
  }
};

class DiskRenameWalk : public ::testing::TestWithParam<bool> {};

TEST_P(DiskRenameWalk, LeavesTheOldNameEverywhereOrTheNewOneEverywhere) {
  Catalogued f(GetParam());
  if (f.on_image) { ASSERT_FALSE(f.image.empty()); }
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
        if (p.fired && !p.cut && old_whole) { EXPECT_TRUE(said); }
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

// A file on a diskette image and its record: Kill and Rename walked at
// every fault point. After the next start the image is sound for fsck.fat
// and the file and its record agree.
struct FileOnImage : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),
      rec("READ    .ME ", "WORK", "Text      ", "Read me first", "03/16/84", "     4"),
      rec("OTHER   .TXT", "WORK", "", "", "03/16/84", "     5"),
  };
  std::string idx = indexText({{"WORK", 1, 3}}, 3);
  std::string image_dir = makeTempDir();
  std::string image, image_bytes;
  FileOnImage() {
    writeParameters();
    image = makeImage(image_dir, "WORK.IMG", 360, "WORK",
                      {{"READ.ME", "text", 0, ""}, {"OTHER.TXT", "other", 0, ""}});
    image_bytes = readHostFile(image);
    mapDrive('A', image);
  }
  void reset() {
    runCommand("rm -rf " + shellQuote(image_dir) + "/.[!.]*");
    writeHostFile(image, image_bytes);
    std::remove((dir + "/VX7-FILE.DK$").c_str());
    writeCatalogue(records, idx);
  }
  void act(const std::string& keys) {
    run(keys, false);
    machine->discardScript();
  }
  bool onImage(const std::string& mdir_name) const {
    return mdirListing(image).find(mdir_name) != std::string::npos;
  }
  bool screenSays(const std::string& text) const {
    return machine->visibleText().find(text) != std::string::npos;
  }
  std::string dataFile() const {
    std::string d;
    for (const std::string& r : records) d += r;
    return d + endMark();
  }
};

TEST(FileOnImage, EveryFaultPointOfAKillLeavesTheFileAndItsEntryInStep) {
  FileOnImage f;
  ASSERT_FALSE(f.image.empty());
  const std::string deleted = std::string(80, '/') + "\r\n";
  // Whether the file is kept; its entry agrees.
  auto inStep = [&] {
    std::string report;
    EXPECT_TRUE(fsckClean(f.image, &report)) << report;
    const bool file = f.onImage("READ     ME");
    const std::string r = f.record(2);
    EXPECT_TRUE((file && r == f.records[1]) || (!file && r == deleted)) << r;
    EXPECT_TRUE(f.onImage("OTHER    TXT"));
    EXPECT_EQ(mtypeFile(f.image, "OTHER.TXT"), "other");
    EXPECT_FALSE(hostFileExists(f.dir + "/VX7-FILE.DK$"));
    EXPECT_EQ(commandOutput("ls -A " + shellQuote(f.image_dir)), "WORK.IMG\n");
    return file;
  };
  int kept = 0, killed = 0, recovery_runs = 0;
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn Alt-K \"y\" \"a\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        if (p.cut) recovery_runs += f.walkRecoveryFrom({f.dir, f.image_dir}, inStep);
        f.restart();
        const bool file = inStep();
        kept += file;
        killed += !file;
      });
  std::printf("kill on an image: %d fault points, %d kept, %d deleted, %d recovery runs\n",
              walk.points, kept, killed, recovery_runs);
  EXPECT_GT(kept, 0);
  EXPECT_GT(killed, 0);
}

TEST(FileOnImage, EveryFaultPointOfARenameLeavesTheFileAndItsRecordInStep) {
  FileOnImage f;
  ASSERT_FALSE(f.image.empty());
  const std::string renamed =
      rec("AB      .C  ", "WORK", "Text      ", "Read me first", "03/16/84", "     4");
  // Whether the file has its old name; the record agrees.
  auto inStep = [&] {
    std::string report;
    EXPECT_TRUE(fsckClean(f.image, &report)) << report;
    const bool old_file = f.onImage("READ     ME");
    const bool new_file = f.onImage("AB       C");
    const std::string r = f.record(2);
    EXPECT_TRUE((old_file && !new_file && r == f.records[1]) ||
                (new_file && !old_file && r == renamed))
        << r;
    if (new_file) { EXPECT_EQ(mtypeFile(f.image, "AB.C"), "text"); }
    EXPECT_FALSE(hostFileExists(f.dir + "/VX7-FILE.DK$"));
    EXPECT_EQ(commandOutput("ls -A " + shellQuote(f.image_dir)), "WORK.IMG\n");
    return old_file;
  };
  int old_points = 0, new_points = 0, recovery_runs = 0;
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn Alt-N \"2\" \"ab.c\" Enter \"a\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        if (p.cut) recovery_runs += f.walkRecoveryFrom({f.dir, f.image_dir}, inStep);
        f.restart();
        const bool old_file = inStep();
        old_points += old_file;
        new_points += !old_file;
      });
  std::printf("rename on an image: %d fault points, %d old, %d new, %d recovery runs\n",
              walk.points, old_points, new_points, recovery_runs);
  EXPECT_GT(old_points, 0);
  EXPECT_GT(new_points, 0);
}

// An image written in place (a second name links to it, as a floppy device
// is written) whose FAT write fails after the directory entry was written:
// the old bytes are put back from the undo note, so the file stays, its
// record with it, and the screen says what the disk reported.
TEST(FileOnImage, AFailedFatWriteInPlaceKeepsTheFileAndItsRecord) {
  FileOnImage f;
  ASSERT_FALSE(f.image.empty());
  f.reset();
  const std::string twin = f.image_dir + "/TWIN.IMG";
  ASSERT_EQ(::link(f.image.c_str(), twin.c_str()), 0);
  int image_writes = 0, fat_write = 0;
  {
    vx::FaultInjector count;
    f.act("PgDn Alt-K \"y\" \"a\"");
    int writes = 0;
    for (const std::string& line : count.log()) {
      if (line.rfind("pwrite", 0) != 0 && line.rfind("write", 0) != 0) continue;
      ++writes;
      // The undo note, then the directory, then the FAT.
      if (line.find(" WORK.IMG") != std::string::npos && ++image_writes == 2) fat_write = writes;
    }
  }
  ASSERT_GT(fat_write, 0);
  ::unlink(f.image.c_str());
  ASSERT_EQ(::link(twin.c_str(), f.image.c_str()), 0);
  std::remove(twin.c_str());
  f.reset();
  ASSERT_EQ(::link(f.image.c_str(), twin.c_str()), 0);
  {
    vx::FaultInjector fail;
    fail.failAt(vx::FaultOp::Write, fat_write, EIO);
    f.act("PgDn Alt-K \"y\" \"a\"");
  }
  // The reason wrapped at a blank onto the next row.
  EXPECT_TRUE(f.screenSays("A:READ.ME: Input/output")) << f.machine->visibleText();
  EXPECT_EQ(f.row(17, 54, 58), "error");
  EXPECT_EQ(readHostFile(f.image), f.image_bytes);
  EXPECT_TRUE(f.onImage("READ     ME"));
  EXPECT_EQ(f.record(2), f.records[1]);
  EXPECT_FALSE(hostFileExists(f.dir + "/VX7-FILE.DK$"));
  EXPECT_EQ(commandOutput("ls -A " + shellQuote(f.image_dir)), "TWIN.IMG\nWORK.IMG\n");
}

// Cut off just after the diskette took the new name: the next start of
// VX7-CAT gives the record the name the diskette shows, so that View finds
// the file and its description is kept.
TEST(FileOnImage, TheNextStartGivesTheRecordTheNameTheDisketteShows) {
  FileOnImage f;
  ASSERT_FALSE(f.image.empty());
  f.reset();
  int after_image_change = 0;
  {
    vx::FaultInjector count;
    f.act("PgDn Alt-N \"2\" \"ab.c\" Enter \"a\"");
    int changes = 0;
    for (const std::string& line : count.log()) {
      if (line.rfind("fsync", 0) == 0 || line.rfind("close", 0) == 0) continue;
      ++changes;
      if (line.find("-> WORK.IMG") != std::string::npos) after_image_change = changes;
    }
  }
  ASSERT_GT(after_image_change, 0);
  f.reset();
  {
    vx::FaultInjector kill;
    kill.cutAfterChange(after_image_change);
    f.act("PgDn Alt-N \"2\" \"ab.c\" Enter \"a\"");
  }
  ASSERT_TRUE(f.onImage("AB       C"));
  ASSERT_EQ(f.record(2), f.records[1]);  // out of step until the next start
  f.run("PgDn", false);
  EXPECT_EQ(f.record(2),
            rec("AB      .C  ", "WORK", "Text      ", "Read me first", "03/16/84", "     4"));
  EXPECT_FALSE(hostFileExists(f.dir + "/VX7-FILE.DK$"));
  EXPECT_NE(f.row(14).find("AB      .C"), std::string::npos) << f.row(14);
}

}  // namespace
namespace {

// A kill with the catalogue itself on a diskette image (B:) and the file on
// another (A:): the note, the record and the note's removal each change the
// catalogue's image as a whole new copy. Every fault point of the kill, and
// of the next start's recovery after each cut, leaves both images sound and
// the file and its entry in step.
TEST(FileOnImage, AKillWithTheCatalogueOnAnImageKeepsTheFileAndItsEntryInStep) {
  FileOnImage f;
  ASSERT_FALSE(f.image.empty());
  const std::string cat_dir = makeTempDir();
  const std::string cat_image =
      makeImage(cat_dir, "CAT.IMG", 360, "CATALOG",
                {{"VX7-FILE.DTA", f.dataFile(), 0, ""}, {"VX7-FILE.DT2", f.idx, 0, ""}});
  ASSERT_FALSE(cat_image.empty());
  const std::string cat_bytes = readHostFile(cat_image);
  f.params.item(vx::kDataDrive) = "B:";
  f.writeParameters();
  f.mapDrive('B', cat_image);
  auto reset = [&] {
    f.reset();
    runCommand("rm -rf " + shellQuote(cat_dir) + "/.[!.]*");
    writeHostFile(cat_image, cat_bytes);
  };
  const std::string deleted = std::string(80, '/') + "\r\n";
  auto imagesSound = [&] {
    for (const std::string& image : {f.image, cat_image}) {
      std::string report;
      EXPECT_TRUE(fsckClean(image, &report)) << image << ": " << report;
    }
    EXPECT_EQ(commandOutput("ls -A " + shellQuote(f.image_dir)), "WORK.IMG\n");
    EXPECT_EQ(commandOutput("ls -A " + shellQuote(cat_dir)), "CAT.IMG\n");
    EXPECT_EQ(mdirListing(cat_image).find("$"), std::string::npos) << mdirListing(cat_image);
  };
  auto inStep = [&] {
    imagesSound();
    const bool file = f.onImage("READ     ME");
    const std::string dta = mtypeFile(cat_image, "VX7-FILE.DTA");
    const std::string r = dta.substr(82, 82);
    EXPECT_TRUE((file && r == f.records[1]) || (!file && r == deleted)) << r;
    EXPECT_EQ(dta.substr(0, 82) + dta.substr(164), f.dataFile().substr(0, 82) + f.dataFile().substr(164));
    EXPECT_EQ(mtypeFile(cat_image, "VX7-FILE.DT2"), f.idx);
    return file;
  };
  int kept = 0, killed = 0, recovery_runs = 0;
  const FaultWalk walk = walkFaultPoints(
      reset, [&] { f.act("PgDn Alt-K \"y\" \"a\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        if (p.cut) {
          recovery_runs += walkRecovery(
              {f.dir, f.image_dir, cat_dir}, [&] { f.restart(); }, {[&] { f.commitLater(); }},
              [&](const FaultPoint& r, int change) {
                SCOPED_TRACE("the recovery after it: " + r.what +
                             (change ? ", then a new change" : ""));
                if (!change) {
                  inStep();
                  return;
                }
                imagesSound();
                EXPECT_EQ(mtypeFile(cat_image, "VX7-FILE.DTA"), CatFixture::laterDta());
                EXPECT_EQ(mtypeFile(cat_image, "VX7-FILE.DT2"), CatFixture::laterIndex());
              });
        }
        f.restart();
        const bool file = inStep();
        kept += file;
        killed += !file;
      });
  std::printf("kill, catalogue on an image: %d fault points, %d kept, %d deleted, %d recovery runs\n",
              walk.points, kept, killed, recovery_runs);
  EXPECT_GT(kept, 0);
  EXPECT_GT(killed, 0);
}

}  // namespace
