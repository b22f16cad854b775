// The entry screen at its rows and columns, the entry loop's keys, the
// category input rule and what each completed entry writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text_rules.h"
#include "describe/cat_fixture.h"

namespace {

using namespace vxtest;

const std::string kGlyph = "\x11\xc4\xc4\xd9";

// Disk WORK: its volume entry and four files; disk GAMES: two files.
struct TwoDisks : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "03/05/85", "     0"),
      rec("AUTOEXEC.BAT", "WORK", "", "", "03/05/85", "    24"),
      rec("READ    .DOC", "WORK", "", "", "03/15/84", "  1200"),
      rec("ZAP     .COM", "WORK", "Utility   ", "Zaps files", "01/02/85", " 12345"),
      rec("BUDGET  .VC ", "WORK", "", "", "04/01/85", "   512"),
      rec("PACMAN  .EXE", "GAMES", "Games     ", "Arcade", "05/06/84", " 40000"),
      rec("ROGUE   .EXE", "GAMES", "", "", "05/07/84", "100000"),
  };
  TwoDisks() { save(); }
  void save() {
    writeCatalogue(records, indexText({{"WORK", 1, 5}, {"GAMES", 6, 7}}, 7));
  }
  // The record file as it should be with record n replaced.
  std::string with(int n, const std::string& r) const {
    std::string dta;
    for (size_t i = 0; i < records.size(); ++i) dta += (static_cast<int>(i) + 1 == n) ? r : records[i];
    return dta + endMark();
  }
  std::string untouched() const { return with(0, ""); }
};

TEST(CatEntryScreen, IsLaidOutAtItsRowsAndColumnsOnPageThree) {
  TwoDisks f;
  f.run("");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_EQ(f.screen().activePage(), 3);
  EXPECT_EQ(f.row(1), line80("     1  Batch          9  Text          17                25"));
  EXPECT_EQ(f.row(4), line80("     4  Games         12                20                28"));
  EXPECT_EQ(f.row(10, 1, 73),
            "   (Enter # or first letters above for category or input a new category.)");
  EXPECT_EQ(f.row(12), line80(" File Name      Disk     Size   Category            Description"));
  EXPECT_EQ(f.row(13), line80("------------  --------  -----  ----------  ------------------------------------"));
  EXPECT_EQ(f.row(14), line80("WORK          WORK          0  Vol. Name"));
  EXPECT_EQ(f.row(15), line80("============  ========  =====  ==========  ===================================="));
  EXPECT_EQ(f.row(18, 1, 75),
            "Hold  [Alt]  and press key indicated for one of the following functions:   ");
  EXPECT_EQ(f.row(20), line80("  find Blank.   Categories, edit.    reName file/disk.   Skip disk.    Quit."));
  EXPECT_EQ(f.row(21), line80("  find Disk.    Kill entry.        get Prior record.     View file."));
  EXPECT_EQ(f.row(22), line80("  find File.    Manual entry.          Repeat last.      Fkey memory."));
  EXPECT_EQ(f.row(24, 10, 70),
            "Edit keys:  \x1a  \x1b  Ctrl\x1a  Ctrl\x1b  Home  End  Ctrl-End  Ins  Del");
  // Marked letters in the highlight colour, the rest in the text colour.
  EXPECT_EQ(f.attr(20, 8), kHighlight);   // B of Blank
  EXPECT_EQ(f.attr(20, 9), kNormal);
  EXPECT_EQ(f.attr(20, 39), kNormal);     // r of reName
  EXPECT_EQ(f.attr(20, 40), kHighlight);  // N
  for (int c = 58; c <= 61; ++c) EXPECT_EQ(f.attr(22, c), kHighlight) << c;  // Fkey
  EXPECT_EQ(f.attr(18, 8), kHighlight);   // Alt
  EXPECT_EQ(f.attr(18, 7), kNormal);      // [
  for (int c = 10; c <= 19; ++c) EXPECT_EQ(f.attr(24, c), kHighlight) << c;
  EXPECT_EQ(f.attr(24, 20), kNormal);
  // The category field waits in reverse at row 14, column 32.
  EXPECT_EQ(f.attr(14, 32), kReverse);
  EXPECT_EQ(f.attr(14, 41), kReverse);
  EXPECT_EQ(f.attr(14, 42), kNormal);
  EXPECT_EQ(f.screen().cursorRow(3), 14);
  EXPECT_EQ(f.screen().cursorCol(3), 32);
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryScreen, CategoryListHighlightsTheLettersThatTellAnEntryFromTheOneBefore) {
  TwoDisks f;
  f.params.category(6) = "Gr";         // shorter than its predecessor's match
  f.params.category(7) = "";           // an empty entry
  f.params.category(8) = "Grey      "; // compared with the empty one
  f.run("");
  auto lit = [&](int r, int c) { return f.attr(r, c) == kHighlight; };
  // 1 Batch against 10 blanks: only the B.
  EXPECT_TRUE(lit(1, 9));
  EXPECT_FALSE(lit(1, 10));
  // 4 Games against Database: G only; 5 Graphics against Games: G and r.
  EXPECT_TRUE(lit(4, 9));
  EXPECT_FALSE(lit(4, 10));
  EXPECT_EQ(f.row(5, 9, 16), "Graphics");
  EXPECT_TRUE(lit(5, 9));
  EXPECT_TRUE(lit(5, 10));
  EXPECT_FALSE(lit(5, 11));
  // 6 "Gr" is the beginning of Graphics: both letters lit, nothing after.
  EXPECT_EQ(f.row(6, 9, 11), "Gr ");
  EXPECT_TRUE(lit(6, 9));
  EXPECT_TRUE(lit(6, 10));
  // 7 is empty: nothing printed, so entry 15 follows at once.
  EXPECT_EQ(f.row(7, 1, 16), "     7      15  ");
  // 8 Grey against the empty entry: G only.
  EXPECT_TRUE(lit(8, 9));
  EXPECT_FALSE(lit(8, 10));
  // 13 blank against 12 blank: every blank is lit (invisible).
  EXPECT_TRUE(lit(5, 27 + 9));
  EXPECT_EQ(f.keysLeft(), 0u);
}

// Each case: what is typed over the category of record 2 (AUTOEXEC.BAT,
// blank category) and the category then written.
TEST(CatEntryLoop, CategoryInputRule) {
  struct Case {
    const char* keys;
    const char* category;
  } cases[] = {
      {"\"7\"", "Source    "},
      {"\"07\"", "Source    "},
      {"\"123\"", "123       "},
      {"\"Ga\"", "Games     "},
      {"\"GA\"", "GA        "},  // capitals match no entry written in small letters
      {"\"Gr\"", "Graphics  "},
      {"\"ga\"", "ga        "},
      {"\"Word\"", "Word Proc "},
      {"\"33\"", "33        "},
      {"\"0\"", "0         "},
  };
  for (const Case& c : cases) {
    TwoDisks f;
    f.run(std::string("PgDn ") + c.keys + " Enter Enter");
    const std::string want =
        rec("AUTOEXEC.BAT", "WORK", c.category, "", "03/05/85", "    24");
    EXPECT_EQ(f.dta(), f.with(2, want)) << c.keys;
    EXPECT_EQ(f.row(14, 1, 12), "READ    .DOC") << c.keys;  // moved on to record 3
    EXPECT_EQ(f.keysLeft(), 0u);
  }
}

TEST(CatEntryLoop, ClearingTheCategoryKeepsTheOneTheRecordHad) {
  TwoDisks f;
  f.run("PgDn PgDn PgDn Ctrl-End Enter Enter");
  EXPECT_EQ(f.dta(), f.untouched());  // rewritten with the same bytes
  EXPECT_EQ(f.row(14, 1, 12), "BUDGET  .VC ");
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, TheDescriptionIsWrittenWithTheRecordAndOnlyThatRecord) {
  TwoDisks f;
  f.run("PgDn \"4\" Enter \"Starts the day\" Enter");
  EXPECT_EQ(f.dta(), f.with(2, rec("AUTOEXEC.BAT", "WORK", "Games     ", "Starts the day",
                                   "03/05/85", "    24")));
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, EscInTheDescriptionGoesBackToTheCategoryWithoutWriting) {
  TwoDisks f;
  f.machine.reset();
  f.run("PgDn \"4\" Enter \"Half\" Esc");
  EXPECT_EQ(f.dta(), f.untouched());
  // The category field of the same record waits with the category taken.
  EXPECT_EQ(f.row(14), line80("AUTOEXEC.BAT  WORK         24  Games"));
  EXPECT_EQ(f.attr(14, 32), kReverse);
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, AutomaticDescriptionIsProposedAndWrittenOnEnter) {
  TwoDisks f;
  // READ.DOC: category 10, then the proposal taken with Enter.
  f.run("PgDn PgDn \"10\" Enter Enter");
  EXPECT_EQ(f.record(3), rec("READ    .DOC", "WORK", "Utility   ", "Documentation file for READ.",
                             "03/15/84", "  1200"));
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, AProposalLeftWithEscStaysOnScreenButIsNotWritten) {
  TwoDisks f;
  f.run("PgDn PgDn PgDn PgDn \"9\" Enter Esc Enter");
  // BUDGET.VC: the proposal is in the field again after Esc and Enter.
  EXPECT_EQ(f.row(14, 44, 79), vx::padRight("VisiCalc template to ", 36));
  EXPECT_EQ(f.attr(14, 44), kReverse);
  EXPECT_EQ(f.dta(), f.untouched());
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, MovesSkipRemovedRecordsInTheirDirection) {
  TwoDisks f;
  f.records[2] = std::string(80, '/') + "\r\n";                         // record 3 deleted
  f.records[3] = rec("zOLD    .COM", "WORK", "", "", "01/02/85", "     1");  // record 4 removed
  f.save();
  struct Case {
    const char* keys;
    const char* shown;  // file name shown after the moves
  } cases[] = {
      {"PgDn PgDn", "BUDGET  .VC "},
      {"PgDn PgDn PgUp", "AUTOEXEC.BAT"},
      {"PgDn PgDn Alt-P", "AUTOEXEC.BAT"},
      {"PgDn PgDn Ctrl-Left", "AUTOEXEC.BAT"},
      {"Ctrl-PgDn", "ROGUE   .EXE"},
      {"Ctrl-PgDn Ctrl-PgUp", "WORK        "},
      {"PgUp", "WORK        "},
      {"Up Down F1 Alt-Z", "WORK        "},
  };
  for (const Case& c : cases) {
    f.run(c.keys);
    EXPECT_EQ(f.row(14, 1, 12), c.shown) << c.keys;
    EXPECT_EQ(f.row(16, 35, 43), "         ") << c.keys;
    EXPECT_EQ(f.keysLeft(), 0u);
  }
}

TEST(CatEntryLoop, PastTheLastRecordSaysLastFileBeepsAndStays) {
  TwoDisks f;
  f.run("Ctrl-PgDn PgDn");
  EXPECT_EQ(f.row(14, 1, 12), "ROGUE   .EXE");
  EXPECT_EQ(f.row(16, 35, 43), "LAST FILE");
  EXPECT_EQ(f.attr(16, 35), kHighlight);
  EXPECT_EQ(std::count(f.machine->speakerLog().begin(), f.machine->speakerLog().end(), "beep"), 1);
  // The next move erases it.
  f.run("Ctrl-PgDn PgDn PgUp");
  EXPECT_EQ(f.row(16, 35, 43), "         ");
  EXPECT_EQ(f.row(14, 1, 12), "PACMAN  .EXE");
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, BlankModeVisitsOnlyEntriesWithoutCategoryOrDescription) {
  TwoDisks f;
  f.run("Alt-B");
  EXPECT_EQ(f.row(11, 25, 54), "Displaying blank entries only.");
  EXPECT_EQ(f.row(14, 1, 12), "AUTOEXEC.BAT");
  // Enter Enter writes and goes to the next blank one (READ.DOC), PgDn on
  // (BUDGET.VC, then ROGUE.EXE: PACMAN is described).
  f.run("Alt-B \"1\" Enter \"Boot\" Enter");
  EXPECT_EQ(f.row(14, 1, 12), "READ    .DOC");
  f.run("Alt-B PgDn PgDn");
  EXPECT_EQ(f.row(14, 1, 12), "ROGUE   .EXE");
  // A category without a description counts as blank.
  f.records[4] = rec("BUDGET  .VC ", "WORK", "Spreadsht ", "", "04/01/85", "   512");
  f.records[1] = rec("AUTOEXEC.BAT", "WORK", "Batch     ", "Boot", "03/05/85", "    24");
  f.save();
  f.run("Alt-B PgDn");
  EXPECT_EQ(f.row(14, 1, 12), "BUDGET  .VC ");
  // Alt-B again erases the line and does not move. (AUTOEXEC.BAT has its
  // category now: READ.DOC is the first blank one, BUDGET.VC the next.)
  f.run("Alt-B PgDn Alt-B");
  EXPECT_EQ(f.row(11, 25, 54), std::string(30, ' '));
  EXPECT_EQ(f.row(14, 1, 12), "BUDGET  .VC ");
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, ACatalogueWithoutRecordsIsShownWithoutReadingOrWriting) {
  CatFixture f;
  f.writeCatalogue({}, indexText({}, 0), false);
  f.run("\"1\" Enter \"x\" Enter PgDn PgUp Alt-K Alt-N Alt-V Alt-R Alt-S");
  EXPECT_EQ(f.dta(), "");
  EXPECT_EQ(f.row(14), std::string(80, ' '));
  EXPECT_EQ(f.row(12, 1, 10), " File Name");
  EXPECT_EQ(f.keysLeft(), 0u);
}

TEST(CatEntryLoop, APartialLastRecordAndOddBytesAreShownAndKept) {
  CatFixture f;
  const std::string odd = rec("ODD\x01\xff   .BIN", "WORK", "\x07\x1b", "tab\there", "03/05/85", "     9");
  const std::string whole = rec("FIRST   .TXT", "WORK", "", "", "03/05/85", "    10");
  // The second record is cut off in its description.
  const std::string cut = rec("CUT     .TXT", "WORK", "", "Half a desc", "03/05/85", "    11").substr(0, 40);
  writeHostFile(f.dir + "/VX7-FILE.DTA", whole + odd + cut);
  writeHostFile(f.dir + "/VX7-FILE.DT2", indexText({{"WORK", 1, 3}}, 3));
  f.run("PgDn");
  EXPECT_EQ(f.row(14, 1, 12), "ODD\x01\xff   .BIN");
  EXPECT_EQ(f.row(14, 32, 33), "\x07\x1b");
  f.run("PgDn PgDn");
  EXPECT_EQ(f.row(14), line80("CUT     .TXT  WORK                         Half a des"));
  // Completing the cut record writes it whole, CR LF included.
  f.run("PgDn PgDn \"1\" Enter Enter");
  EXPECT_EQ(f.dta(), whole + odd + rec("CUT     .TXT", "WORK", "Batch     ", "Half a des", "", ""));
  // The odd record written again keeps its bytes where nothing was typed.
  f.run("PgDn Enter Enter");
  EXPECT_EQ(f.record(2), odd);
  EXPECT_EQ(f.keysLeft(), 0u);
}

}  // namespace
