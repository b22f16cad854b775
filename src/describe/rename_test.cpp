// Alt-N: renaming the shown file (on its diskette and in its record) and
// the shown record's disk (every record and the index, merging).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text_rules.h"
#include "describe/cat_fixture.h"

namespace {

using namespace vxtest;

// The screen bytes that follow "Press" where renameFile prints enterKeyGlyph(), with the blank on
// both sides that the row comparisons need.
const std::string kGlyph = " \x11\xc4\xc4\xd9 ";

// Reads as many columns as the expected text has. Both columns of row() are inclusive, so 30
// characters from column 22 are columns 22 to 51. What stands to the right of them is not looked
// at.
std::string at(const CatFixture& f, int row, int col, const std::string& like) {
  return f.row(row, col, col + static_cast<int>(like.size()) - 1);
}
// A macro, so that a failure is reported at the line of the test. It evaluates the text twice:
// once for its length, once as the expected value.
#define EXPECT_AT(f, row, col, text) EXPECT_EQ(at(f, row, col, text), text)

// Five records on three disks, with a host directory as drive B, so that a rename can be seen as a
// change of host files. WORK has records 1, 2 and 4 with one of GAMES between them: a disk rename
// has to look at the disk name in each record and cannot go by the range in the index.
struct Catalogue : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),                       // 1
      rec("READ    .ME ", "WORK", "Text      ", "Read me", "03/16/84", "   100"),   // 2
      rec("GAME    .EXE", "GAMES", "Games     ", "A game", "05/06/84", " 40000"),  // 3
      rec("NOTES   .TXT", "WORK", "", "", "03/17/84", "  2048"),                   // 4
      rec("DATA    .DAT", "EXTRA", "", "", "03/18/84", "    10"),                  // 5
  };
  std::vector<IndexLine> disks = {{"WORK", 1, 4, " Double-Sided 9-sect", "100K free"},
                                  {"GAMES", 3, 3, " Single-Sided 9-sect", " 20K free"},
                                  {"EXTRA", 5, 5, " Single-Sided 8-sect", "  7K free"}};
  std::string b = makeTempDir();
  Catalogue() {
    save();
    mapDrive('B', b);
  }
  // The 5 is the record count and has to agree with records. The constructor has already saved
  // once, so a test that alters records calls this again before run().
  void save() { writeCatalogue(records, indexText(disks, 5)); }
  // The whole expected record file with record n, counted from 1, replaced by r. Comparing the
  // whole file also shows that the neighbours of the record are unchanged. No record has number 0,
  // which is how untouched() gets the file as it was.
  std::string with(int n, const std::string& r) const {
    std::string dta;
    for (size_t i = 0; i < records.size(); ++i)
      dta += (static_cast<int>(i) + 1 == n) ? r : records[i];
    return dta + endMark();
  }
  std::string untouched() const { return with(0, ""); }
};

// The keys of each run start from the first record again, so each step repeats the earlier keys
// and adds one answer, stopping at the next prompt to look at the screen.
TEST(CatRenameFile, RenamesTheFileOnTheDriveAndInItsRecord) {
  Catalogue f;
  writeHostFile(f.b + "/READ.ME", "text");
  f.run("PgDn Alt-N");
  EXPECT_AT(f, 16, 22, "Rename  <1> Disk or  <2> File ");
  f.run("PgDn Alt-N \"2\"");
  EXPECT_AT(f, 16, 22, "  Enter new name:  READ    .ME ");
  // The prompt starts in column 24 and is 17 characters long, so the field with the old name
  // begins in column 41.
  EXPECT_EQ(f.attr(16, 41), kReverse);
  f.run("PgDn Alt-N \"2\" \"ab.c\" Enter");
  EXPECT_AT(f, 16, 22, "Which drive has the disk WORK    ?  ");
  f.run("PgDn Alt-N \"2\" \"ab.c\" Enter \"b\"");
  EXPECT_FALSE(hostFileExists(f.b + "/READ.ME"));
  EXPECT_EQ(readHostFile(f.b + "/AB.C"), "text");
  EXPECT_EQ(f.dta(), f.with(2, rec("AB      .C  ", "WORK", "Text      ", "Read me", "03/16/84",
                                   "   100")));
  EXPECT_AT(f, 14, 1, "AB      .C  ");
  EXPECT_EQ(f.row(16), line80(""));
}

// Typed names go through fileNameField into the 12 characters of the record and through nameOnDisk
// to the diskette; both results are checked for each case.
TEST(CatRenameFile, TheNewNameIsLaidOutLikeARecordsName) {
  struct Case {
    const char* typed;
    const char* field;
    const char* host;
  } cases[] = {
      {"phones", "PHONES  .   ", "PHONES"},  // no extension: a full stop and blanks
      {"abcdefgh.com", "ABCDEFGH.COM", "ABCDEFGH.COM"},
      {"labyrinth.bas", "LABYRINT.BAS", "LABYRINT.BAS"},  // cut to 8, extension kept
      {"abcdefghijkl", "ABCDEFGH.   ", "ABCDEFGH"},
      {"x.", "X       .   ", "X"},
  };
  for (const Case& c : cases) {
    // Each case needs its own catalogue and drive, as the one before has renamed both READ.ME and
    // record 2.
    Catalogue f;
    writeHostFile(f.b + "/READ.ME", "text");
    f.run(std::string("PgDn Alt-N \"2\" \"") + c.typed + "\" Enter \"b\"");
    EXPECT_EQ(f.record(2), rec(c.field, "WORK", "Text      ", "Read me", "03/16/84", "   100"))
        << c.typed;
    EXPECT_EQ(readHostFile(f.b + "/" + c.host), "text") << c.typed;
  }
  // A leading full stop is not a name: the new name is asked again.
  Catalogue f;
  writeHostFile(f.b + "/READ.ME", "text");
  // fileNameField gives an empty name here, so renameFile returns before it asks for the drive.
  f.run("PgDn Alt-N \"2\" \".me\" Enter");
  EXPECT_AT(f, 16, 24, "Enter new name:  ");
  EXPECT_EQ(f.dta(), f.untouched());
}

// The new name is looked for before the old one. A name in use leads back to the name question,
// while a missing file stays in renameFile's loop and leads back to the drive question.
TEST(CatRenameFile, ANameInUseOrAMissingFileChangesNothing) {
  Catalogue f;
  writeHostFile(f.b + "/READ.ME", "text");
  writeHostFile(f.b + "/TAKEN.TXT", "other");
  f.run("PgDn Alt-N \"2\" \"taken.txt\" Enter \"b\"");
  EXPECT_AT(f, 16, 22, "Name already in use.  Press" + kGlyph);
  EXPECT_EQ(std::count(f.machine->speakerLog().begin(), f.machine->speakerLog().end(), "beep"), 1);
  f.run("PgDn Alt-N \"2\" \"taken.txt\" Enter \"b\" Enter");
  EXPECT_AT(f, 16, 24, "Enter new name:  ");
  EXPECT_EQ(readHostFile(f.b + "/TAKEN.TXT"), "other");
  EXPECT_EQ(readHostFile(f.b + "/READ.ME"), "text");
  // A drive without the file: "File not found", then the drive again.
  f.run("PgDn Alt-N \"2\" \"new.txt\" Enter \"q\"");
  EXPECT_AT(f, 16, 22, "  File not found.  Press" + kGlyph);
  // Why, in the room after the prompt: whole words, the file name left out.
  EXPECT_EQ(f.row(16, 53, 79), "drive Q: is not ready" + std::string(6, ' '));
  f.run("PgDn Alt-N \"2\" \"new.txt\" Enter \"q\" Enter");
  EXPECT_AT(f, 16, 22, "Which drive has the disk WORK    ?  ");
  f.run("PgDn Alt-N \"2\" \"new.txt\" Enter \"q\" Enter Esc");
  EXPECT_EQ(f.dta(), f.untouched());
  EXPECT_EQ(readHostFile(f.b + "/READ.ME"), "text");
  EXPECT_FALSE(hostFileExists(f.b + "/NEW.TXT"));
}

// The 12 characters hold no full stop to split at, so the first eight, MYFILEXY, are the name
// looked for on the drive.
TEST(CatRenameFile, AManualEntryWithoutStopOrBlankStillHasANameOnDisk) {
  Catalogue f;
  f.records[3] = rec("MYFILEXYZABC", "WORK", "", "", "", "");
  f.save();
  writeHostFile(f.b + "/MYFILEXY", "mine");
  f.run("PgDn PgDn PgDn Alt-N \"2\" \"mine.txt\" Enter \"b\"");
  EXPECT_EQ(readHostFile(f.b + "/MINE.TXT"), "mine");
  EXPECT_EQ(f.record(4), rec("MINE    .TXT", "WORK", "", "", "", ""));
}

TEST(CatRenameDisk, RenamesEveryRecordOfTheDiskAndItsIndexLine) {
  Catalogue f;
  f.run("PgDn Alt-N \"1\"");
  EXPECT_AT(f, 16, 24, "Enter new name:  WORK    ");
  f.run("PgDn Alt-N \"1\" \"office\" Enter");
  std::vector<std::string> want = f.records;
  // Indexes 0, 1 and 3 are records 1, 2 and 4. The disk name is the 8 characters after the 12 of
  // the file name, hence offset 12. Record 3 lies inside WORK's range but has to stay with GAMES.
  for (int n : {0, 1, 3}) want[n].replace(12, 8, "OFFICE  ");
  std::string dta;
  for (const std::string& r : want) dta += r;
  EXPECT_EQ(f.dta(), dta + endMark());
  std::vector<IndexLine> disks = f.disks;
  // Only the name differs: renameDisk replaces the first 8 characters of the index line and keeps
  // the rest.
  disks[0].name = "OFFICE";
  EXPECT_EQ(f.file("VX7-FILE.DT2"), indexText(disks, 5));
  // The "Saving new name" message uses another page; a colour display has to be back on page 3
  // afterwards.
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "READ    .ME   OFFICE");
}

TEST(CatRenameDisk, ANameInUseIsRefusedOrMerged) {
  Catalogue f;
  // GAMES (on record 3) renamed WORK: the warning; N asks again from the start.
  f.run("PgDn PgDn Alt-N \"1\" \"work\" Enter");
  EXPECT_AT(f, 16, 10, "WARNING: The name WORK     is already in use.  Continue? ");
  // WARNING takes columns 10 to 16 and is highlighted; the colon in column 17 is already normal.
  EXPECT_EQ(f.attr(16, 10), kHighlight);
  EXPECT_EQ(f.attr(16, 17), kNormal);
  f.run("PgDn PgDn Alt-N \"1\" \"work\" Enter \"n\"");
  EXPECT_AT(f, 16, 22, "Rename  <1> Disk or  <2> File ");
  EXPECT_EQ(f.dta(), f.untouched());
  EXPECT_EQ(f.file("VX7-FILE.DT2"), indexText(f.disks, 5));
  // Y merges: GAMES's records are WORK's, its line goes, EXTRA moves up,
  // WORK's free space is 100 - 20 and it keeps its record numbers.
  f.run("PgDn PgDn Alt-N \"1\" \"work\" Enter \"y\"");
  EXPECT_EQ(f.dta(), f.with(3, rec("GAME    .EXE", "WORK", "Games     ", "A game", "05/06/84",
                                   " 40000")));
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            indexText({{"WORK", 1, 4, " Double-Sided 9-sect", " 80K free"},
                       {"EXTRA", 5, 5, " Single-Sided 8-sect", "  7K free"}},
                      5));
}

// WORK with 100K free goes into GAMES with 20K: 20 - 100 is below zero and is held at 0. The line
// of GAMES keeps its own record numbers.
TEST(CatRenameDisk, AMergeNeverGivesLessThanNoFreeSpace) {
  Catalogue f;
  f.run("PgDn Alt-N \"1\" \"games\" Enter \"y\"");
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            indexText({{"GAMES", 3, 3, " Single-Sided 9-sect", "  0K free"},
                       {"EXTRA", 5, 5, " Single-Sided 8-sect", "  7K free"}},
                      5));
}

// The search for the new name finds the disk itself and warns. After Y the merge target equals the
// old disk and is dropped; otherwise the line would be merged into itself and erased.
TEST(CatRenameDisk, ItsOwnNameLeavesExactlyOneIndexLine) {
  Catalogue f;
  f.run("PgDn Alt-N \"1\" Enter");  // the field's own text, WORK
  EXPECT_AT(f, 16, 10, "WARNING: The name WORK     is already in use.  Continue? ");
  f.run("PgDn Alt-N \"1\" Enter \"y\"");
  EXPECT_EQ(f.dta(), f.untouched());
  EXPECT_EQ(f.file("VX7-FILE.DT2"), indexText(f.disks, 5));
}

// "3" is neither choice, so the question is repeated and needs its Esc. Ctrl-End empties the field
// that starts with the old name, which makes Enter an empty answer. Esc at the warning counts as a
// refusal and leads back to the first question, hence the second Esc.
TEST(CatRename, EscOrAnEmptyAnswerAtAnyQuestionChangesNothing) {
  for (const char* keys :
       {"PgDn Alt-N Esc", "PgDn Alt-N Enter", "PgDn Alt-N \"3\" Esc", "PgDn Alt-N \"1\" Esc",
        "PgDn Alt-N \"1\" Ctrl-End Enter", "PgDn Alt-N \"2\" Esc", "PgDn Alt-N \"2\" \"x\" Enter Esc",
        "PgDn PgDn Alt-N \"1\" \"work\" Enter Esc Esc"}) {
    Catalogue f;
    writeHostFile(f.b + "/READ.ME", "text");
    f.run(keys);
    EXPECT_EQ(f.dta(), f.untouched()) << keys;
    EXPECT_EQ(f.file("VX7-FILE.DT2"), indexText(f.disks, 5)) << keys;
    EXPECT_TRUE(hostFileExists(f.b + "/READ.ME")) << keys;
  }
}

}  // namespace
