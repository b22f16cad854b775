// The catalogue kept whole: a change cut off by a break is finished or
// undone at the next start; a full disk, a failed write, a read-only file
// or a diskette too full for a second copy stop a change with the host's
// reason on screen and the catalogue as it was, in the files and in memory.
#include <errno.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "ground/fault_injection.h"
#include "read/catalogue_builder.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

using vxtest::CatalogueBuilder;
using vxtest::ReadFixture;

namespace {

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";
const std::string kAdd = ReadFixture::kStart + " \"1\" \"A\" Enter \"Y\"";

const std::vector<vxtest::ImageFile> kThree = {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"},
                                               {"C.TXT", "ccccc", 0, "1985-03-05 10:30:00"},
                                               {"B.TXT", "bb", 0, "1985-03-05 10:30:00"}};

CatalogueBuilder twoDisks() {
  CatalogueBuilder cat;
  cat.addDisk("WORK", {{"A1.TXT      "}, {"A2.TXT      "}});
  cat.addDisk("GAMES", {{"G1.EXE      "}, {"G2.EXE      "}});
  return cat;
}

std::string listing(const std::string& dir) { return vxtest::commandOutput("ls -A " + dir); }

}  // namespace

TEST(Recovery, AChangeCutOffIsFinishedOrUndoneAtTheNextStart) {
  CatalogueBuilder old_cat = twoDisks();
  CatalogueBuilder new_cat = twoDisks();
  new_cat.addDisk("NEW", {{"N.TXT       "}});
  struct Case {
    const char* what;
    bool new_dta, dt_copy, d2_copy;
    bool expect_new;
  } cases[] = {
      {"both copies written, neither in place", false, true, true, false},
      {"the record copy written alone", false, true, false, false},
      {"the record file in place, its index waiting", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFixture f;
    old_cat.writeTo(f.dir);
    if (c.new_dta) vxtest::writeHostFile(f.dir + "/" + kDta, new_cat.dta());
    if (c.dt_copy) vxtest::writeHostFile(f.dir + "/VX7-FILE.DT$", new_cat.dta());
    if (c.d2_copy) vxtest::writeHostFile(f.dir + "/VX7-FILE.D2$", new_cat.dt2());
    f.run(ReadFixture::kStart + " \"6\"");
    EXPECT_EQ(f.machine->keysLeft(), 0u);
    const CatalogueBuilder& expected = c.expect_new ? new_cat : old_cat;
    EXPECT_EQ(f.file(kDta), expected.dta());
    EXPECT_EQ(f.file(kDt2), expected.dt2());
    EXPECT_EQ(listing(f.dir), "VX7-FILE.DT2\nVX7-FILE.DTA\nVX7-PGM.DTA\n");
    // The names listed are those of the catalogue that stands.
    EXPECT_EQ(f.row(4, 1, 8), "GAMES   ");
    EXPECT_EQ(f.row(6, 1, 8), c.expect_new ? "WORK    " : "        ");
    EXPECT_EQ(f.row(5, 1, 8), c.expect_new ? "NEW     " : "WORK    ");
  }
}

// A disk that fills up: the add stops at the insert-disk prompt with the
// host's reason; Esc gives up and nothing is changed, on the disk or in the
// catalogue the program holds.
TEST(Safety, AFullDiskStopsTheAddWithTheReasonAndChangesNothing) {
  ReadFixture f;
  CatalogueBuilder cat = twoDisks();
  cat.writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
  {
    vx::FaultInjector full;
    full.failAt(vx::FaultOp::Write, 1, ENOSPC, {.sticky = true, .partial = true});
    f.run(kAdd);
    EXPECT_EQ(f.row(24, 1, 39), "VX7-FILE.DTA: No space left on device  ");
    EXPECT_EQ(f.row(25, 15, 19), "Press");
    f.run(kAdd + " Enter Esc");
    EXPECT_EQ(f.row(11, 23, 57), "Nothing was changed in the catalog.");
    EXPECT_EQ(f.row(13, 23, 59), "VX7-FILE.DTA: No space left on device");
    f.run(kAdd + " Esc Enter \"6\"");
  }
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(1, 28, 52), "Names of Disks in Catalog");
  EXPECT_EQ(f.row(4, 1, 8), "GAMES   ");
  EXPECT_EQ(f.row(5, 1, 8), "WORK    ");
  EXPECT_EQ(f.row(6, 1, 8), "        ");
  EXPECT_EQ(f.file(kDta), cat.dta());
  EXPECT_EQ(f.file(kDt2), cat.dt2());
  EXPECT_EQ(listing(f.dir), "VX7-FILE.DT2\nVX7-FILE.DTA\nVX7-PGM.DTA\ndemo.img\n");
}

// A write that fails once: any key at the prompt tries again, and the
// change is made whole.
TEST(Safety, AFailedWriteIsTriedAgainAtTheUsersWord) {
  ReadFixture clean;
  twoDisks().writeTo(clean.dir);
  clean.mapDrive('A', vxtest::makeImage(clean.dir, "demo.img", 360, "DEMO", kThree));
  clean.run(kAdd);

  ReadFixture f;
  twoDisks().writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
  {
    vx::FaultInjector once;
    once.failAt(vx::FaultOp::Rename, 1, EIO);
    f.run(kAdd + " Enter");
  }
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(12, 20, 50), clean.row(12, 20, 50));  // the next drive question
  EXPECT_EQ(f.file(kDta), clean.file(kDta));
  EXPECT_EQ(f.file(kDt2), clean.file(kDt2));
}

// The record file in its place and the index's rename failing: the records
// stand, so the change is not undone; the screen says the index is still
// to take its place, and the next start puts it there.
TEST(Safety, AnIndexLeftWaitingIsSaidSoAndTakesItsPlaceAtTheNextStart) {
  ReadFixture clean;
  twoDisks().writeTo(clean.dir);
  clean.mapDrive('A', vxtest::makeImage(clean.dir, "demo.img", 360, "DEMO", kThree));
  int renames = 0;
  {
    vx::FaultInjector count;
    clean.run(kAdd);
    renames = count.counts().renames;
  }
  ASSERT_GE(renames, 2);

  ReadFixture f;
  twoDisks().writeTo(f.dir);
  f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
  {
    vx::FaultInjector last;
    last.failAt(vx::FaultOp::Rename, renames, EIO);
    f.run(kAdd);
  }
  EXPECT_EQ(f.row(11, 1, 53), "The new index could not yet take the old one's place:");
  EXPECT_NE(f.row(13, 1, 80).find("Input/output error"), std::string::npos) << f.row(13, 1, 80);
  EXPECT_EQ(f.row(15, 1, 55), "It is put in place the next time the catalog is opened.");
  EXPECT_EQ(f.file(kDta), clean.file(kDta));
  EXPECT_EQ(listing(f.dir), "VX7-FILE.D2$\nVX7-FILE.DT2\nVX7-FILE.DTA\nVX7-PGM.DTA\ndemo.img\n");

  f.run(ReadFixture::kStart + " \"6\"");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(4, 1, 8), "DEMO    ");
  EXPECT_EQ(f.file(kDta), clean.file(kDta));
  EXPECT_EQ(f.file(kDt2), clean.file(kDt2));
  EXPECT_EQ(listing(f.dir), "VX7-FILE.DT2\nVX7-FILE.DTA\nVX7-PGM.DTA\ndemo.img\n");
}

// Read-only files: the listing reads them; a change is refused before
// anything is written, as DOS refused it.
TEST(Safety, ReadOnlyCatalogueFilesAreListedButNotChanged) {
  struct Case {
    const char* file;
  } cases[] = {{"VX7-FILE.DT2"}, {"VX7-FILE.DTA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ReadFixture f;
    CatalogueBuilder cat = twoDisks();
    cat.writeTo(f.dir);
    ::chmod((f.dir + "/" + c.file).c_str(), 0444);
    f.run(ReadFixture::kStart + " \"5\" \"WORK\" Enter");
    EXPECT_NE(f.machine->visibleText().find("A1.TXT"), std::string::npos) << f.machine->visibleText();
    f.run(ReadFixture::kStart + " \"8\"");
    EXPECT_EQ(f.row(24, 1, 27), std::string(c.file) + ": access denied");
    f.run(ReadFixture::kStart + " \"8\" Esc Enter");
    EXPECT_EQ(f.machine->keysLeft(), 0u);
    EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    EXPECT_EQ(f.file(kDta), cat.dta());
    EXPECT_EQ(f.file(kDt2), cat.dt2());
  }
}

// A catalogue on a diskette with no room for a second copy of its record
// file: the add is refused (disk full) and the only copy stays whole.
// A catalogue on a diskette image whose record file is larger than the
// diskette's free space: the image is replaced as one new copy, and inside
// it the record file is written over its own clusters, as the PC wrote it.
// The disk is added as on a roomy diskette; where not even the records that
// grow fit, nothing is written.
TEST(Safety, ACatalogueLargerThanTheDiskettesFreeSpaceStillChanges) {
  struct Case {
    const char* what;
    int filler_clusters;  // 160K: 313 clusters of 512 bytes
    bool fits;
  } cases[] = {
      // 154 records (25 clusters) and the index (1): 17 free, too few for a
      // second copy of the record file, enough for the 4 new records.
      {"room for the growth only", 270, true},
      // The new records need a 26th cluster, and none is free.
      {"no room at all", 287, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogueBuilder cat;
    cat.addDisk("BIG", vxtest::numberedFiles(153));
    ReadFixture clean;  // the same change on the host folder
    cat.writeTo(clean.dir);
    clean.mapDrive('A', vxtest::makeImage(clean.dir, "demo.img", 360, "DEMO", kThree));
    clean.run(kAdd);

    ReadFixture f;
    std::string sub = vxtest::makeTempDir();
    cat.writeTo(sub);
    std::string img = vxtest::makeImage(
        sub, "cat.img", 160, "",
        {{kDta, vxtest::readHostFile(sub + "/" + kDta), 0, ""},
         {kDt2, vxtest::readHostFile(sub + "/" + kDt2), 0, ""},
         {"FILLER.DAT", std::string(c.filler_clusters * 512, 'f'), 0, ""}});
    f.mapDrive('B', img);
    f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
    f.params.item(vx::kDataDrive) = "B:";
    f.run(kAdd);
    if (c.fits) {
      EXPECT_EQ(vxtest::mtypeFile(img, kDta), clean.file(kDta));
      EXPECT_EQ(vxtest::mtypeFile(img, kDt2), clean.file(kDt2));
      EXPECT_NE(vxtest::mtypeFile(img, kDta), cat.dta());
    } else {
      EXPECT_EQ(f.row(24, 1, 25), "B:VX7-FILE.DTA: disk full");
      f.run(kAdd + " Esc Enter \"5\" \"BIG\" Enter");
      EXPECT_EQ(f.machine->keysLeft(), 0u);
      EXPECT_EQ(vxtest::mtypeFile(img, kDta), cat.dta());
      EXPECT_EQ(vxtest::mtypeFile(img, kDt2), cat.dt2());
    }
    EXPECT_EQ(vxtest::mdirListing(img).find("VX7-FILE.DT$"), std::string::npos);
    std::string report;
    EXPECT_TRUE(vxtest::fsckClean(img, &report)) << report;
  }
}
