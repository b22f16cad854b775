// The category list editor with its sort and save, and the function-key
// memory with its labels, driven by keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text_rules.h"
#include "describe/cat_fixture.h"
#include "platform/text_file.h"

namespace {

using namespace vxtest;

const std::string kGlyph = " \x11\xc4\xc4\xd9 ";

std::string at(const CatFixture& f, int row, int col, const std::string& like) {
  return f.row(row, col, col + static_cast<int>(like.size()) - 1);
}
#define EXPECT_AT(f, row, col, text) EXPECT_EQ(at(f, row, col, text), text)

struct Catalogue : CatFixture {
  std::vector<std::string> records = {
      rec("PACMAN  .EXE", "GAMES", "Games     ", "Arcade", "05/06/84", " 40000"),
      rec("ROGUE   .EXE", "GAMES", "", "", "05/07/84", "100000"),
      rec("CHESS   .EXE", "GAMES", "Board     ", "Chess", "05/08/84", "  9000"),
      rec("GO      .EXE", "GAMES", "", "", "05/09/84", "  8000"),
  };
  Catalogue() { save(); }
  void save() { writeCatalogue(records, indexText({{"GAMES", 1, 4}}, 4)); }
  std::string with(int n, const std::string& r) const {
    std::string dta;
    for (size_t i = 0; i < records.size(); ++i)
      dta += (static_cast<int>(i) + 1 == n) ? r : records[i];
    return dta + endMark();
  }
};

// The field of the category editor waits at row, column of page 3.
void expectFieldAt(const CatFixture& f, int row, int col) {
  EXPECT_EQ(f.screen().cursorRow(3), row);
  EXPECT_EQ(f.screen().cursorCol(3), col);
  EXPECT_EQ(f.attr(row, col), kReverse);
}

TEST(CatCategories, TheEditorShowsItsHelpAndMovesByItsRules) {
  Catalogue f;
  f.run("Alt-C");
  EXPECT_AT(f, 9, 10,
            " Press Esc to end.  Ctrl \x1b, Ctrl \x1a, \x18 and \x19 to move cursor.");
  EXPECT_EQ(f.attr(9, 17), kHighlight);  // Esc
  expectFieldAt(f, 1, 9);
  struct Case {
    const char* keys;
    int row, col;
  } cases[] = {
      {"Enter", 2, 9},
      {"Enter Enter Enter Enter Enter Enter Enter Enter", 1, 27},  // 8 -> 9
      {"Up", 1, 9},
      {"Down Down Down Down Down Down Down Down", 8, 9},
      {"Ctrl-Right", 1, 27},  // the field is empty past entry 11: ends at once
      {"Ctrl-Right Ctrl-Right Ctrl-Right Ctrl-Right Ctrl-Right", 1, 63},
      {"Ctrl-Right Ctrl-Left", 1, 9},
      {"Ctrl-Left", 1, 9},
      {"Ctrl-Right End Ctrl-Right Ctrl-Right Down Down Down Down Down Down Enter", 8, 63},  // 31 -> 32
      {"Ctrl-Right End Ctrl-Right Ctrl-Right Down Down Down Down Down Down Down Enter", 8, 63},
      {"F1 Alt-X", 1, 9},
  };
  for (const Case& c : cases) {
    // Entry 1 (Batch) has text: End first, so that Ctrl-Right ends the field.
    SCOPED_TRACE(c.keys);
    f.run(std::string("Alt-C End ") + c.keys);
    expectFieldAt(f, c.row, c.col);
  }
  EXPECT_EQ(f.file("VX7-PGM.DTA"), vx::formatParameterFile(f.params));
}

TEST(CatCategories, AChangedListIsSortedAndSavedAndRecordsKeepTheirTexts) {
  Catalogue f;
  f.writeParameters();
  const std::string before = f.file("VX7-PGM.DTA");
  // Graphics (entry 5) becomes Art; entry 12 (blank) becomes Zoo.
  f.run("PgDn Alt-C Down Down Down Down \"Art\" Enter End Ctrl-Right Up Up \"Zoo\" Enter Esc",
        false);
  const std::vector<std::string> lines = vx::textLines(f.file("VX7-PGM.DTA"));
  const std::vector<std::string> old_lines = vx::textLines(before);
  ASSERT_EQ(lines.size(), 48u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lines[i], old_lines[i]) << i + 1;
  const char* sorted[] = {"Art       ", "Batch     ", "Comms     ", "Database  ",
                          "Games     ", "Language  ", "Source    ", "System    ",
                          "Text      ", "Utility   ", "Word Proc ", "Zoo       "};
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(lines[15 + k], "\"" + std::string(10, ' ') + "\"") << k;
  for (int k = 21; k <= 32; ++k) EXPECT_EQ(lines[15 + k], std::string("\"") + sorted[k - 21] + "\"") << k;
  // Back on the entry screen with the same record and the new list.
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "ROGUE   .EXE");
  EXPECT_AT(f, 5, 41, "21  Art");
  EXPECT_AT(f, 8, 59, "32  Zoo");
  EXPECT_EQ(f.row(9), line80(""));
  EXPECT_EQ(f.dta(), f.with(0, ""));
  // A number now picks from the sorted list.
  f.run("PgDn \"32\" Enter Enter", false);
  EXPECT_EQ(f.record(2), rec("ROGUE   .EXE", "GAMES", "Zoo       ", "", "05/07/84", "100000"));
}

TEST(CatCategories, EscWithoutAChangeSavesNothing) {
  Catalogue f;
  // Row 1 with empty entries from the file: moves over them change nothing,
  // and a text typed in entry 25 and dropped by Esc is gone from the screen
  // too, though the row drawn again ends before it.
  for (int k : {1, 9, 17, 25}) f.params.category(k) = "";
  const std::string file =
      vx::formatParameterFile(f.params) + "\"a 49th line a save would drop\"\r\n";
  writeHostFile(f.dir + "/VX7-PGM.DTA", file);
  f.run("Alt-C Ctrl-Right Ctrl-Right Ctrl-Right \"Abcdefghij\" Esc PgDn", false);
  EXPECT_EQ(f.file("VX7-PGM.DTA"), file);
  EXPECT_EQ(f.row(1), line80("     1       9      17      25"));
  EXPECT_AT(f, 14, 1, "ROGUE   .EXE");
  EXPECT_EQ(f.row(9), line80(""));
}

// Walking over an entry with Enter leaves it with its text: the list is
// sorted and saved as after any change.
TEST(CatCategories, AnEntryWalkedOverCountsAsAChange) {
  Catalogue f;
  f.writeParameters();
  f.run("Alt-C Enter Esc", false);
  const std::vector<std::string> lines = vx::textLines(f.file("VX7-PGM.DTA"));
  ASSERT_EQ(lines.size(), 48u);
  for (int k = 1; k <= 21; ++k) EXPECT_EQ(lines[15 + k], "\"" + std::string(10, ' ') + "\"") << k;
  EXPECT_EQ(lines[15 + 22], "\"Batch     \"");
  EXPECT_EQ(lines[15 + 32], "\"Word Proc \"");
}

TEST(CatCategories, ASaveWithoutTheParameterFileAsksForItsDriveOrGivesUp) {
  Catalogue f;
  const std::string b = makeTempDir();
  f.mapDrive('B', b);
  // The parameter file is on B: only, and names B: as the program drive.
  vx::Parameters on_b = f.params;
  on_b.item(vx::kProgramDrive) = "B:";
  writeHostFile(b + "/VX7-PGM.DTA", vx::formatParameterFile(on_b));
  // Started with "b" at the question; B:'s file names B: as program drive.
  f.run("\"b\" Alt-C \"New\" Enter Esc", false);
  EXPECT_FALSE(hostFileExists(f.dir + "/VX7-PGM.DTA"));
  const std::vector<std::string> saved = vx::textLines(readHostFile(b + "/VX7-PGM.DTA"));
  EXPECT_NE(std::find(saved.begin(), saved.end(), "\"New       \""), saved.end());
  // The file gone from B: too: the question, and Esc leaves it unsaved.
  std::remove((b + "/VX7-PGM.DTA").c_str());
  writeHostFile(f.dir + "/VX7-PGM.DTA", vx::formatParameterFile(on_b));
  f.run("Alt-C \"New\" Enter Esc", false);
  EXPECT_AT(f, 12, 20, "Enter drive containing VX7-PGM.DTA: ");
  EXPECT_AT(f, 14, 20, "(Press Esc to leave the list unsaved.)");
  f.run("Alt-C \"New\" Enter Esc Esc", false);
  EXPECT_AT(f, 12, 20, "The category list was not saved.");
  f.run("Alt-C \"New\" Enter Esc Esc Enter", false);
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_FALSE(hostFileExists(b + "/VX7-PGM.DTA"));
}

TEST(CatFkeys, RecordingStoresTheEntryAndShowsItsLabel) {
  Catalogue f;
  f.run("PgDn Alt-F3");
  EXPECT_AT(f, 16, 22, "Recording input to function key F3");
  EXPECT_EQ(f.attr(16, 22), kHighlight);
  f.run("PgDn Alt-F3 \"4\" Enter \"Dungeon crawl\" Enter");
  EXPECT_EQ(f.dta(), f.with(2, rec("ROGUE   .EXE", "GAMES", "Games     ", "Dungeon crawl",
                                   "05/07/84", "100000")));
  EXPECT_AT(f, 25, 17, "3Dungeo");
  EXPECT_EQ(f.attr(25, 17), kNormal);
  EXPECT_EQ(f.attr(25, 18), kReverse);
  EXPECT_EQ(f.attr(25, 23), kReverse);
  EXPECT_EQ(f.row(16, 15, 64), std::string(50, ' '));
}

TEST(CatFkeys, ALaterUseRecallsTheEntryAndEnterTwiceWritesIt) {
  Catalogue f;
  const std::string record = "PgDn Alt-F3 \"4\" Enter \"Dungeon crawl\" Enter ";
  // Now on CHESS (3): the recall.
  f.run(record + "Alt-F3");
  EXPECT_AT(f, 14, 32, "Games       Dungeon crawl");
  EXPECT_AT(f, 16, 15, "Press " + kGlyph + " twice to accept or Esc to clear F3");
  EXPECT_EQ(f.attr(16, 21), kHighlight);
  f.run(record + "Alt-F3 Enter Enter");
  EXPECT_EQ(f.record(3), rec("CHESS   .EXE", "GAMES", "Games     ", "Dungeon crawl",
                             "05/08/84", "  9000"));
  EXPECT_AT(f, 25, 17, "3Dungeo");
  EXPECT_EQ(f.row(16, 15, 64), std::string(50, ' '));
}

// A recall whose description is changed before it is accepted: the record
// takes the change, the key keeps what it held, and the next recall gives
// the stored entry again.
TEST(CatFkeys, ARecallEditedBeforeItIsAcceptedLeavesTheKeyAsItWas) {
  Catalogue f;
  const std::string record = "PgDn Alt-F3 \"4\" Enter \"Dungeon crawl\" Enter ";
  const std::string edited = record + "Alt-F3 Enter Ctrl-End \"Board game\" Enter ";
  f.run(edited);
  EXPECT_EQ(f.record(3), rec("CHESS   .EXE", "GAMES", "Games     ", "Board game",
                             "05/08/84", "  9000"));
  EXPECT_AT(f, 25, 17, "3Dungeo");
  f.run(edited + "Alt-F3");
  EXPECT_AT(f, 14, 32, "Games       Dungeon crawl");
  f.run(edited + "Alt-F3 Enter Enter");
  EXPECT_EQ(f.record(4).substr(20, 46), "Games     " + std::string("Dungeon crawl") +
                                            std::string(36 - 13, ' '));
  EXPECT_EQ(f.record(3), rec("CHESS   .EXE", "GAMES", "Games     ", "Board game",
                             "05/08/84", "  9000"));
}

TEST(CatFkeys, EscDuringARecallClearsTheKeyAndRecordsAgain) {
  Catalogue f;
  const std::string record = "PgDn Alt-F3 \"4\" Enter \"Dungeon crawl\" Enter ";
  f.run(record + "Alt-F3 Esc");
  EXPECT_AT(f, 14, 1, "CHESS   .EXE  GAMES      9000  Board       Chess");
  EXPECT_AT(f, 25, 17, "        ");
  EXPECT_AT(f, 16, 15, "       Recording input to function key F3");
  // The next entry is stored under F3.
  f.run(record + "Alt-F3 Esc \"3\" Enter \"Stones\" Enter");
  EXPECT_EQ(f.record(3), rec("CHESS   .EXE", "GAMES", "Database  ", "Stones", "05/08/84", "  9000"));
  EXPECT_AT(f, 25, 17, "3Stones");
  // Esc in the description field keeps the recall; a second Esc clears it.
  f.save();
  f.run(record + "Alt-F3 Enter Esc");
  EXPECT_AT(f, 16, 15, "Press " + kGlyph);
  EXPECT_AT(f, 25, 17, "3Dungeo");
  f.run(record + "Alt-F3 Enter Esc Esc");
  EXPECT_AT(f, 25, 17, "        ");
  EXPECT_EQ(f.dta(), f.with(2, rec("ROGUE   .EXE", "GAMES", "Games     ", "Dungeon crawl",
                                   "05/07/84", "100000")));
}

TEST(CatFkeys, AKeyClearedByEscIsEmpty) {
  Catalogue f;
  // Recall refused, recording ended: the key is empty, so its next use
  // records again instead of recalling.
  f.run("PgDn Alt-F3 \"4\" Enter \"Dungeon crawl\" Enter Alt-F3 Esc Esc Alt-F3");
  EXPECT_AT(f, 16, 22, "Recording input to function key F3");
  EXPECT_AT(f, 14, 32, "Board       Chess");
}

TEST(CatFkeys, EscWhileRecordingEndsItAndAgainOpensTheLeaveMenu) {
  Catalogue f;
  f.run("Alt-F1 Esc");
  EXPECT_EQ(f.row(16, 15, 64), std::string(50, ' '));
  EXPECT_EQ(f.screen().visiblePage(), 3);
  f.run("Alt-F1 Esc Esc");
  EXPECT_AT(f, 13, 35, "4  Resume");
}

TEST(CatFkeys, KeyTenIsNamedTenAndLabelledAtColumn73) {
  Catalogue f;
  f.run("PgDn Alt-F10");
  EXPECT_AT(f, 16, 22, "Recording input to function key F10");
  f.run("PgDn Alt-F10 \"4\" Enter \"Dungeon\" Enter");
  EXPECT_AT(f, 25, 73, "0Dunge");
  EXPECT_EQ(f.attr(25, 74), kReverse);
  f.run("PgDn Alt-F10 \"4\" Enter \"Dungeon\" Enter Alt-F10");
  EXPECT_AT(f, 16, 15, "Press " + kGlyph + " twice to accept or Esc to clear F10");
}

TEST(CatFkeys, MovingAwayWhileRecordingStoresNothing) {
  Catalogue f;
  f.run("PgDn Alt-F2 \"4\" Enter Esc PgDn Enter Enter");
  // CHESS was completed with Enter, Enter while F2 was still recording.
  EXPECT_AT(f, 25, 9, "2Chess");
  EXPECT_EQ(f.record(2), f.records[1]);
}

}  // namespace
