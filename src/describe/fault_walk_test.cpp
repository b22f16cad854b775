// Every fault point of VX7-CAT's writers walked with the fault layer: a
// run cut off after each change, each write, sync, rename and close
// failing. After it and the next start every file is as before or as after
// (a record never half written), and a failure that did not end the run was
// reported.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/catalogue_commit.h"
#include "describe/cat_fixture.h"
#include "platform/drives.h"
#include "support/fault_walk.h"

namespace {

using namespace vxtest;

struct Walked : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),
      rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100"),
      rec("GAME    .EXE", "GAMES", "Games     ", "A game", "05/06/84", " 40000"),
      rec("NOTES   .TXT", "WORK", "", "", "03/17/84", "  2048"),
  };
  std::string idx = indexText({{"WORK", 1, 4}, {"GAMES", 3, 3}}, 4);
  std::string b = makeTempDir();
  std::string params_file;
  Walked() {
    mapDrive('B', b);
    params_file = vx::formatParameterFile(params);
  }
  std::string oldDta() const {
    std::string d;
    for (const std::string& r : records) d += r;
    return d + endMark();
  }
  void reset() {
    writeCatalogue(records, idx);
    writeHostFile(dir + "/VX7-PGM.DTA", params_file);
    std::remove((b + "/AB.C").c_str());
    writeHostFile(b + "/READ.ME", "text");
  }
  void act(const std::string& keys) {
    run(keys, false);
    machine->discardScript();
  }
  bool screenSays(const std::string& text) const {
    return machine->visibleText().find(text) != std::string::npos;
  }
  bool noteLeft() const { return hostFileExists(dir + "/VX7-FILE.DK$"); }
  // Record n of the file now, whole.
  std::string recordNow(int n) const { return dta().substr(82 * (n - 1), 82); }
};

// Each byte of `now` is the byte of `before` or of `after`: a record may be
// torn only where the disk stayed full even for putting the old bytes back.
bool eachByteOldOrNew(const std::string& now, const std::string& before, const std::string& after) {
  if (now.size() != before.size()) return false;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != before[i] && now[i] != after[i]) return false;
  return true;
}

TEST(CatFaults, ARecordWriteLeavesTheRecordOldOrNewAndSaysWhy) {
  Walked f;
  const std::string after =
      rec("READ    .ME ", "WORK", "Games     ", "Deep", "03/16/84", "   100");
  const std::string new_dta = f.oldDta().replace(82, 82, after);
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn \"4\" Enter \"Deep\" Enter"); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const std::string now = f.dta();
        if (p.what.find("ENOSPC") != std::string::npos) {
          EXPECT_TRUE(now.size() == new_dta.size() &&
                      eachByteOldOrNew(now.substr(82, 82), f.records[1], after) &&
                      now.substr(0, 82) == f.records[0] && now.substr(164) == new_dta.substr(164));
        } else {
          EXPECT_TRUE(now == f.oldDta() || now == new_dta);
        }
        if (p.fired && !p.cut && p.what.rfind("write", 0) == 0 && now == f.oldDta()) {
          EXPECT_TRUE(f.screenSays("Record 2 could not be written: VX7-FILE.DTA: "));
        }
      });
  EXPECT_GE(walk.clean.writes, 1);
}

TEST(CatFaults, KillLeavesTheEntryLiveOrDeletedAndTheFileThereOrGone) {
  Walked f;
  const std::string deleted = std::string(80, '/') + "\r\n";
  // The file there and its entry live, or both gone: a record that a full
  // disk left torn is mended at the next start.
  auto inStep = [&] {
    const std::string r = f.recordNow(2);
    const bool file = hostFileExists(f.b + "/READ.ME");
    EXPECT_TRUE((file && r == f.records[1]) || (!file && r == deleted)) << r;
    EXPECT_FALSE(f.noteLeft());
    EXPECT_EQ(f.dta().substr(164), f.oldDta().substr(164));
    EXPECT_EQ(f.file("VX7-FILE.DT2"), f.idx);
  };
  int recovery_runs = 0;
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn Alt-K \"y\" \"b\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const bool gone_at_once = !hostFileExists(f.b + "/READ.ME");
        const bool marked_at_once = f.recordNow(2) == deleted;
        const bool told = f.screenSays("B:READ.ME is deleted");
        if (p.cut) recovery_runs += f.walkRecoveryFrom({f.dir, f.b}, inStep);
        f.restart();
        inStep();
        // The file gone and the entry not yet marked: said so.
        if (p.fired && !p.cut && gone_at_once && !marked_at_once) {
          EXPECT_TRUE(told);
        }
      });
  std::printf("kill: %d fault points, %d recovery runs after them\n", walk.points,
              recovery_runs);
}

TEST(CatFaults, ManualEntryIsCountedByTheIndexOnlyOnceItIsWritten) {
  Walked f;
  const std::string entry = rec("NEW.TXT     ", "BOX", "", "", "", "");
  const std::string new_idx =
      indexText({{"WORK", 1, 4}, {"GAMES", 3, 3}, {"BOX", 5, 5, std::string(20, ' '), ""}}, 5);
  walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("Alt-M \"new.txt\" Enter \"box\" Enter"); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const std::string index = f.file("VX7-FILE.DT2");
        const std::string d = f.dta();
        // The records the old index counts are untouched either way.
        EXPECT_EQ(d.substr(0, 4 * 82), f.oldDta().substr(0, 4 * 82));
        if (index == new_idx) {
          EXPECT_EQ(d.substr(4 * 82, 82), entry);
        } else {
          EXPECT_EQ(index, f.idx);
        }
        // The record file's own sync comes first: failing, the index stays.
        if (p.what == "fsync 1: EIO") { EXPECT_EQ(index, f.idx); }
        if (p.fired && !p.cut && index == f.idx) {
          EXPECT_TRUE(f.screenSays("could not be") || f.screenSays("when disk with"));
        }
      });
}

TEST(CatFaults, TheCategoryListIsSavedWholeOrNotAtAll) {
  Walked f;
  // Batch becomes Art; sorted, the 21 blank entries come first.
  std::string new_file;
  for (int i = 1; i <= 16; ++i) new_file += "\"" + f.params.item(i) + "\"\r\n";
  for (int k = 1; k <= 21; ++k) new_file += "\"" + std::string(10, ' ') + "\"\r\n";
  for (const char* c : {"Art       ", "Comms     ", "Database  ", "Games     ", "Graphics  ",
                        "Language  ", "Source    ", "System    ", "Text      ", "Utility   ",
                        "Word Proc "})
    new_file += std::string("\"") + c + "\"\r\n";
  walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("Alt-C \"Art\" Enter Esc"); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const std::string now = f.file("VX7-PGM.DTA");
        EXPECT_TRUE(now == f.params_file || now == new_file);
        if (p.fired && !p.cut && now == f.params_file) {
          // Said why, or (the presence test failed) asked for the drive.
          EXPECT_TRUE(f.screenSays("VX7-PGM.DTA could not be written: ") ||
                      f.screenSays("Enter drive containing VX7-PGM.DTA: ") ||
                      f.screenSays("The catalog could not be closed: "));
        }
      });
}

TEST(CatFaults, AFileRenameNeverGivesTheRecordANameTheFileHasNot) {
  Walked f;
  const std::string renamed = rec("AB      .C  ", "WORK", "", "", "03/16/84", "   100");
  auto inStep = [&] {
    const bool old_file = hostFileExists(f.b + "/READ.ME");
    const bool new_file = hostFileExists(f.b + "/AB.C");
    const std::string r = f.recordNow(2);
    EXPECT_NE(old_file, new_file);
    EXPECT_TRUE((old_file && r == f.records[1]) || (new_file && r == renamed)) << r;
    EXPECT_FALSE(old_file && r == renamed);
    EXPECT_FALSE(f.noteLeft());
  };
  int recovery_runs = 0;
  const FaultWalk walk = walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("PgDn Alt-N \"2\" \"ab.c\" Enter \"b\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        if (p.cut) recovery_runs += f.walkRecoveryFrom({f.dir, f.b}, inStep);
        f.restart();
        inStep();
      });
  std::printf("file rename: %d fault points, %d recovery runs after them\n", walk.points,
              recovery_runs);
}

// A kill of a record numbered past 999, cut off at each change: the note
// of the change names the record with four digits, and the next start
// finishes the change on that record and no other.
TEST(CatFaults, ACutOffKillOfRecord1234IsFinishedOnThatRecord) {
  Walked f;
  f.records.clear();
  for (int i = 1; i < 1234; ++i) f.records.push_back(rec("X       .DAT", "WORK", "", "", "03/16/84", "     1"));
  f.records.push_back(rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100"));  // 1234
  f.records.push_back(rec("Y       .DAT", "WORK", "", "", "03/16/84", "     2"));  // 1235
  f.idx = indexText({{"WORK", 1, 1235}}, 1235);
  const std::string deleted = std::string(80, '/') + "\r\n";
  auto inStep = [&] {
    const std::string r = f.recordNow(1234);
    const bool file = hostFileExists(f.b + "/READ.ME");
    EXPECT_TRUE((file && r == f.records[1233]) || (!file && r == deleted)) << r;
    EXPECT_FALSE(f.noteLeft());
    const std::string d = f.dta();
    EXPECT_EQ(d.substr(0, 1233 * 82), f.oldDta().substr(0, 1233 * 82));
    EXPECT_EQ(d.substr(1234 * 82), f.oldDta().substr(1234 * 82));
  };
  int cut_with_note = 0;
  walkFaultPoints(
      [&] { f.reset(); }, [&] { f.act("Alt-F \"read.me\" Enter \"U\" Alt-K \"y\" \"b\""); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        if (p.cut && f.noteLeft() && !hostFileExists(f.b + "/READ.ME") &&
            f.recordNow(1234) == f.records[1233])
          ++cut_with_note;  // the file gone, its record not yet marked
        f.restart();
        inStep();
      });
  EXPECT_GE(cut_with_note, 1);
}

// A rename note settled while the drive holds another diskette, with
// neither the old name nor the new one: nothing is known of the change, so
// the record stays as it stands, whether the break came before its write
// or after it, and the note waits for the diskette it belongs to.
TEST(CatFaults, ARenameNoteOnAnotherDisketteLeavesTheRecordAsItStands) {
  const std::string renamed = rec("AB      .C  ", "WORK", "", "", "03/16/84", "   100");
  for (bool record_written : {false, true}) {
    SCOPED_TRACE(record_written ? "record written" : "record not yet written");
    Walked f;
    f.reset();
    vx::DriveTable files(f.config);
    vx::DiskFileChange change;
    change.kill = false;
    change.record = 2;
    change.from = "B:READ.ME";
    change.to = "B:AB.C";
    change.old_record = f.records[1];
    change.new_record = renamed;
    std::string reason;
    ASSERT_TRUE(vx::noteDiskFileChange(files, f.params, change, reason)) << reason;
    std::vector<std::string> now = f.records;
    if (record_written) now[1] = renamed;
    f.writeCatalogue(now, f.idx);
    const std::string before = f.dta();
    // Another diskette in B:.
    std::remove((f.b + "/READ.ME").c_str());
    writeHostFile(f.b + "/OTHER.TXT", "other");
    f.restart();
    EXPECT_EQ(f.dta(), before);
    EXPECT_TRUE(f.noteLeft());
    // Its own diskette back, renamed: the record takes the new name.
    std::remove((f.b + "/OTHER.TXT").c_str());
    writeHostFile(f.b + "/AB.C", "text");
    f.restart();
    EXPECT_EQ(f.recordNow(2), renamed);
    EXPECT_FALSE(f.noteLeft());
  }
}

}  // namespace
