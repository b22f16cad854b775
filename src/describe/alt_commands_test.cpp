// The Alt commands driven by keys: find File, Kill entry, Manual entry,
// Repeat last, Skip disk and View file, with what each writes (and does not).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text_rules.h"
#include "describe/cat_fixture.h"

namespace {

using namespace vxtest;

const std::string kGlyph = " \x11\xc4\xc4\xd9 ";

std::string at(const CatFixture& f, int row, int col, const std::string& like) {
  return f.row(row, col, col + static_cast<int>(like.size()) - 1);
}
#define EXPECT_AT(f, row, col, text) EXPECT_EQ(at(f, row, col, text), text)

int beeps(const CatFixture& f) {
  const auto& log = f.machine->speakerLog();
  return static_cast<int>(std::count(log.begin(), log.end(), "beep"));
}

struct Catalogue : CatFixture {
  std::vector<std::string> records = {
      rec("WORK        ", "WORK", "Vol. Name ", "", "", ""),                    // 1
      rec("READ    .DOC", "WORK", "Text      ", "Read me", "03/15/84", "  1200"), // 2
      rec("READ    .ME ", "WORK", "", "", "03/16/84", "   100"),                 // 3
      rec("XREAD   .BAS", "WORK", "", "", "03/17/84", "  2048"),                 // 4
      rec("READ    .D  ", "WORK", "Utility   ", "Zaps files", "03/18/84", "     7"), // 5
      rec("PLAY    .DOC", "GAMES", "", "", "05/06/84", " 40000"),                // 6
      rec("ROGUE   .EXE", "GAMES", "", "", "05/07/84", "100000"),                // 7
  };
  std::string idx = indexText({{"WORK", 1, 5, " Double-Sided 9-sect", "100K free"},
                               {"GAMES", 6, 7, " Single-Sided 9-sect", " 20K free"}},
                              7);
  Catalogue() { save(); }
  void save() { writeCatalogue(records, idx); }
  std::string with(int n, const std::string& r) const {
    std::string dta;
    for (size_t i = 0; i < records.size(); ++i)
      dta += (static_cast<int>(i) + 1 == n) ? r : records[i];
    return dta + endMark();
  }
  std::string untouched() const { return with(0, ""); }
};

TEST(CatFindFile, FindsPartsOfNamesInCatalogueOrder) {
  Catalogue f;
  f.run("Alt-F");
  EXPECT_AT(f, 16, 15, "Enter all or part of file name:  ");
  f.run("Alt-F \"read\" Enter");
  EXPECT_AT(f, 16, 1, "READ    .DOC  WORK       1200  03/15/84    Find next, Use this one, or Esc: ");
  EXPECT_EQ(f.attr(16, 1), kHighlight);
  EXPECT_EQ(f.attr(16, 43), kHighlight);
  EXPECT_EQ(f.attr(16, 44), kHighlight);  // F
  EXPECT_EQ(f.attr(16, 45), kNormal);
  EXPECT_EQ(f.attr(16, 74), kHighlight);  // "Esc: " to the end
  // The shown record's date stands over its category meanwhile.
  EXPECT_AT(f, 14, 32, "          ");
  f.run("Alt-F \"read\" Enter \"f\" \"f\"");
  EXPECT_AT(f, 16, 1, "XREAD   .BAS");
  f.run("Alt-F \"read\" Enter \"x\" \"f\" \"f\" \"f\" \"u\"");
  EXPECT_AT(f, 14, 1, "READ    .D    WORK          7  Utility");
  EXPECT_AT(f, 16, 1, std::string(79, ' '));
  EXPECT_EQ(f.dta(), f.untouched());
}

TEST(CatFindFile, ANameWithAFullStopMatchesOnlyThatNameAndALeadingStopTheExtension) {
  Catalogue f;
  f.run("Alt-F \"read.d\" Enter");
  EXPECT_AT(f, 16, 1, "READ    .D  ");
  f.run("Alt-F \"read.d\" Enter \"f\"");
  EXPECT_AT(f, 16, 26, "No match.  Press" + kGlyph);
  f.run("Alt-F \".doc\" Enter \"f\"");
  EXPECT_AT(f, 16, 1, "PLAY    .DOC");
}

TEST(CatFindFile, ASevenLetterNameWithItsExtensionIsLaidOutToo) {
  CatFixture f;
  f.writeCatalogue({rec("ABCDEFG .TXT", "W", "", "", "", ""), rec("OTHER   .TXT", "W", "", "", "", "")},
                   indexText({{"W", 1, 2}}, 2));
  f.run("PgDn Alt-F \"abcdefg.txt\" Enter \"u\"");
  EXPECT_AT(f, 14, 1, "ABCDEFG .TXT");
}

// Find next past the last match: the no-match line covers the whole
// find-next line before it.
TEST(CatFindFile, NoMatchAfterFindNextLeavesNothingOfTheLineBefore) {
  Catalogue f;
  f.run("PgDn PgDn Alt-F \"xread\" Enter \"f\"");
  EXPECT_EQ(f.row(16), line80(std::string(25, ' ') + "No match.  Press" + kGlyph));
}

TEST(CatFindFile, NoMatchKeepsTheRecordAndAnEmptyEntryShowsRecordOne) {
  Catalogue f;
  f.run("PgDn PgDn Alt-F \"nothing\" Enter");
  EXPECT_EQ(f.row(16), line80(std::string(25, ' ') + "No match.  Press" + kGlyph));
  EXPECT_EQ(f.screen().cursorCol(3), 47);
  f.run("PgDn PgDn Alt-F \"nothing\" Enter Enter");
  EXPECT_AT(f, 14, 1, "READ    .ME ");
  EXPECT_EQ(f.row(16), line80(""));
  f.run("PgDn PgDn Alt-F \"read\" Enter Esc");
  EXPECT_AT(f, 14, 1, "READ    .ME ");
  f.run("PgDn PgDn Alt-F Enter");
  EXPECT_AT(f, 14, 1, "WORK        ");
  f.run("PgDn PgDn Alt-F Esc");
  EXPECT_AT(f, 14, 1, "WORK        ");
}

TEST(CatKillEntry, NoMarksTheEntryDeletedAndShowsTheNextOne) {
  Catalogue f;
  f.run("PgDn PgDn Alt-K");
  EXPECT_AT(f, 16, 23, "Delete file from disk too?  ");
  f.run("PgDn PgDn Alt-K \"x\" \"n\"");
  EXPECT_EQ(f.dta(), f.with(3, std::string(80, '/') + "\r\n"));
  EXPECT_AT(f, 14, 1, "XREAD   .BAS");
  EXPECT_EQ(f.row(16, 23, 52), std::string(30, ' '));
  // Going back passes over it.
  f.run("PgDn PgDn PgUp");
  EXPECT_AT(f, 14, 1, "READ    .DOC");
}

TEST(CatKillEntry, EscOrAnEmptyAnswerChangesNothing) {
  for (const char* keys : {"PgDn Alt-K Esc", "PgDn Alt-K Enter", "PgDn Alt-K \"y\" Esc",
                           "PgDn Alt-K \"y\" Enter"}) {
    Catalogue f;
    f.run(keys);
    EXPECT_EQ(f.dta(), f.untouched()) << keys;
    EXPECT_AT(f, 14, 1, "READ    .DOC");
    EXPECT_EQ(f.row(16, 23, 52), std::string(30, ' ')) << keys;
  }
}

TEST(CatKillEntry, YesDeletesTheFileOnTheDriveGivenThenTheEntry) {
  Catalogue f;
  const std::string b = makeTempDir();
  f.mapDrive('B', b);
  writeHostFile(b + "/READ.ME", "me");
  writeHostFile(b + "/KEEP.ME", "keep");
  // Drive Q: has nothing: a beep and the drive again; then B:.
  f.run("PgDn PgDn Alt-K \"y\" \"q\"");
  EXPECT_AT(f, 16, 27, "Which drive?  ");
  EXPECT_NE(f.row(16, 54, 79), std::string(26, ' '));  // why it failed
  EXPECT_EQ(beeps(f), 1);
  EXPECT_EQ(f.dta(), f.untouched());
  EXPECT_TRUE(hostFileExists(b + "/READ.ME"));
  f.run("PgDn PgDn Alt-K \"y\" \"q\" \"b\"");
  EXPECT_EQ(f.row(16), line80(""));
  EXPECT_FALSE(hostFileExists(b + "/READ.ME"));
  EXPECT_TRUE(hostFileExists(b + "/KEEP.ME"));
  EXPECT_EQ(f.dta(), f.with(3, std::string(80, '/') + "\r\n"));
}

// Why a drive failed stands beside the question from column 54, wrapped at
// a blank onto the row below, never cut inside a word; a drive that works
// then clears both rows.
TEST(CatKillEntry, TheDrivesReasonIsWrappedAtABlank) {
  struct Case {
    std::string keys;   // from the record shown
    std::string row16;  // columns 54 to 80
    std::string row17;
  };
  const Case cases[] = {
      {"PgDn PgDn Alt-K \"y\" \"q\"", "Q:READ.ME: drive Q: is not ", "ready"},
      {"PgDn PgDn PgDn Alt-K \"y\" \"b\"", "B:XREAD.BAS: file not found", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Catalogue f;
    const std::string b = makeTempDir();
    f.mapDrive('B', b);
    f.run(c.keys);
    EXPECT_EQ(f.row(16, 54, 80), c.row16);
    EXPECT_EQ(f.row(17, 54, 80), vx::padRight(c.row17, 27));
    EXPECT_EQ(f.row(17, 1, 53), std::string(53, ' '));
  }
  Catalogue f;
  const std::string b = makeTempDir();
  f.mapDrive('B', b);
  writeHostFile(b + "/READ.ME", "me");
  f.run("PgDn PgDn Alt-K \"y\" \"q\" \"b\"");
  EXPECT_EQ(f.row(16), line80(""));
  EXPECT_EQ(f.row(17), line80(""));
  EXPECT_EQ(f.dta(), f.with(3, std::string(80, '/') + "\r\n"));
}

TEST(CatManualEntry, AddsTheEntryAnEndMarkAndADiskLine) {
  Catalogue f;
  f.run("Alt-M \"notes.txt\" Enter \"box1\" Enter");
  const std::string entry = rec("NOTES.TXT   ", "BOX1", "", "", "", "");
  const std::string mark = rec("\\", "BOX1", "", "", "", "");
  std::string dta;
  for (const std::string& r : f.records) dta += r;
  EXPECT_EQ(f.dta(), dta + entry + mark);
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            indexText({{"WORK", 1, 5, " Double-Sided 9-sect", "100K free"},
                       {"GAMES", 6, 7, " Single-Sided 9-sect", " 20K free"},
                       {"BOX1", 8, 8, std::string(20, ' '), ""}},
                      8));
  // The category field of the new entry waits.
  EXPECT_AT(f, 14, 1, "NOTES.TXT     BOX1    ");
  EXPECT_EQ(f.attr(14, 32), kReverse);
  f.run("Alt-M \"notes.txt\" Enter \"box1\" Enter \"3\" Enter \"Shelf\" Enter");
  EXPECT_EQ(f.record(9), rec("NOTES.TXT   ", "BOX1", "Database  ", "Shelf", "", ""));
}

// Enter on the empty category field keeps the category of the record shown
// before, but a volume's or a subdirectory's mark never passes to the new
// entry.
TEST(CatManualEntry, NeverTakesTheMarkOfAVolumeOrASubdirectory) {
  struct Case {
    const char* keys;  // to the record shown before Alt-M
    const char* category;
  } cases[] = {
      {"", ""},                   // the volume entry of WORK
      {"PgDn PgDn PgDn PgDn PgDn PgDn", ""},  // a subdirectory
      {"PgDn", "Text      "},     // an ordinary category is kept
  };
  for (const Case& c : cases) {
    Catalogue f;
    f.records[6] = rec("SAVES       ", "GAMES", "Subdir. ", "", "05/07/84", "     0");
    f.save();
    f.run(std::string(c.keys) + " Alt-M \"notes.txt\" Enter \"box1\" Enter Enter \"Shelf\" Enter");
    EXPECT_EQ(f.record(8), rec("NOTES.TXT   ", "BOX1", c.category, "Shelf", "", "")) << c.keys;
  }
}

// The index holds 9999 records and 200 disks: a manual entry is taken up
// to either limit and refused past it, the catalogue left as it was.
TEST(CatManualEntry, StopsAtTheRecordAndDiskLimits) {
  struct Case {
    const char* what;
    int records, disks;
    const char* disk;     // typed for the new entry
    const char* refusal;  // nullptr: the entry is added
  } cases[] = {
      {"9998 records", 9998, 1, "D1", nullptr},
      {"9999 records", 9999, 1, "D1", "The catalog is full (9999 records)."},
      {"199 disks, a new one", 199, 199, "NEW", nullptr},
      {"200 disks, a new one", 200, 200, "NEW", "The disk index is full (200 disks)."},
      {"200 disks, a known one", 200, 200, "D7", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CatFixture f;
    std::vector<std::string> records;
    std::vector<IndexLine> disks;
    // Disk Dn holds record n; the first disk holds the rest as well.
    for (int n = 1; n <= c.records; ++n) {
      const int d = n <= c.disks ? n : 1;
      records.push_back(rec("F" + std::to_string(n) + ".TXT", "D" + std::to_string(d), "", "", "",
                            ""));
    }
    for (int d = 1; d <= c.disks; ++d)
      disks.push_back({"D" + std::to_string(d), d, d == 1 ? std::max(1, c.records - c.disks + 1) : d});
    const std::string idx = indexText(disks, c.records);
    f.writeCatalogue(records, idx);
    std::string dta;
    for (const std::string& r : records) dta += r;
    dta += endMark();
    f.run(std::string("Alt-M \"notes.txt\" Enter \"") + c.disk + "\" Enter");
    if (c.refusal) {
      EXPECT_NE(f.machine->visibleText().find(c.refusal), std::string::npos)
          << f.machine->visibleText();
      EXPECT_EQ(f.dta(), dta);
      EXPECT_EQ(f.file("VX7-FILE.DT2"), idx);
    } else {
      EXPECT_EQ(f.record(c.records + 1),
                rec("NOTES.TXT   ", vx::padRight(c.disk, 8), "", "", "", ""));
      const size_t disks_after = disks.size() + (std::string(c.disk) == "NEW" ? 1 : 0);
      const std::string head =
          std::to_string(disks_after) + "\r\n" + std::to_string(c.records + 1) + "\r\n";
      EXPECT_EQ(f.file("VX7-FILE.DT2").substr(0, head.size()), head);
    }
  }
}

TEST(CatManualEntry, FillsOneNameFromTheOtherAndJoinsAKnownDisk) {
  {
    Catalogue f;  // only a disk name: the file name is the disk name
    f.run("Alt-M Enter \"games\" Enter");
    EXPECT_EQ(f.record(8), rec("GAMES", "GAMES", "", "", "", ""));
    EXPECT_EQ(f.file("VX7-FILE.DT2"),
              indexText({{"WORK", 1, 5, " Double-Sided 9-sect", "100K free"},
                         {"GAMES", 6, 8, " Single-Sided 9-sect", " 20K free"}},
                        8));
  }
  {
    Catalogue f;  // only a file name: the disk is its first 8 characters
    f.run("Alt-M \"longname.txt\" Enter Enter");
    EXPECT_EQ(f.record(8), rec("LONGNAME.TXT", "LONGNAME", "", "", "", ""));
  }
  {
    Catalogue f;  // neither: the disk name is asked again; Ctrl-Left goes back
    f.run("Alt-M Enter Enter");
    EXPECT_EQ(f.dta(), f.untouched());
    EXPECT_EQ(f.screen().cursorCol(3), 15);
    f.run("Alt-M Enter Ctrl-Left \"x\" Enter Enter");
    EXPECT_EQ(f.record(8), rec("X", "X", "", "", "", ""));
  }
  {
    Catalogue f;  // Esc at either question: nothing written
    f.run("Alt-M \"a\" Enter Esc");
    EXPECT_EQ(f.dta(), f.untouched());
    EXPECT_AT(f, 14, 1, "WORK        ");
  }
}

TEST(CatRepeatLast, CopiesThePreviousLiveEntrysCategoryAndDescription) {
  Catalogue f;
  f.records[3] = std::string(80, '/') + "\r\n";  // XREAD.BAS deleted
  f.save();
  // On PLAY.DOC (record 6): record 5's category and description; the
  // description field starts with them and Enter writes them.
  f.run("Ctrl-PgDn PgUp Alt-R");
  EXPECT_AT(f, 14, 32, "Utility     Zaps files");
  EXPECT_EQ(f.attr(14, 44), kReverse);
  EXPECT_EQ(f.dta(), f.untouched());
  f.run("Ctrl-PgDn PgUp Alt-R Enter");
  EXPECT_EQ(f.record(6), rec("PLAY    .DOC", "GAMES", "Utility   ", "Zaps files", "05/06/84", " 40000"));
  // From the description field too, passing over the deleted record 4:
  // READ.D (5) gets READ.ME's (3) empty values and its own proposal none.
  Catalogue g;
  g.records[3] = std::string(80, '/') + "\r\n";
  g.records[2] = rec("READ    .ME ", "WORK", "Text      ", "Me too", "03/16/84", "   100");
  g.save();
  g.run("PgDn PgDn PgDn Enter Alt-R Enter");
  EXPECT_EQ(g.record(5), rec("READ    .D  ", "WORK", "Text      ", "Me too", "03/18/84", "     7"));
}

TEST(CatRepeatLast, OnRecordOneOrAfterOnlyRemovedEntriesNothingChanges) {
  Catalogue f;
  f.run("Alt-R Enter");
  EXPECT_EQ(f.record(1), f.records[0]);
  Catalogue g;
  g.records[0] = std::string(80, '/') + "\r\n";
  g.save();
  g.run("Alt-R");
  EXPECT_AT(g, 14, 32, "Text        Read me");
  EXPECT_EQ(g.dta(), g.untouched());
}

TEST(CatSkipDisk, GoesToTheNextDiskOrToTheLastRecord) {
  Catalogue f;
  f.run("Alt-S");
  EXPECT_AT(f, 14, 1, "PLAY    .DOC");
  f.run("Alt-S Alt-S");
  EXPECT_AT(f, 14, 1, "ROGUE   .EXE");
  EXPECT_AT(f, 16, 35, "LAST FILE");
  EXPECT_EQ(f.dta(), f.untouched());
}

TEST(CatSkipDisk, PassesOverRemovedEntriesInsideADisk) {
  CatFixture f;
  f.writeCatalogue({rec("A       .TXT", "WORK", "", "", "", ""), std::string(80, '/') + "\r\n",
                    rec("zGONE   .TXT", "zzzzzzzz", "", "", "", ""),
                    rec("B       .TXT", "WORK", "", "", "", ""), rec("C       .TXT", "GAMES", "", "", "", "")},
                   indexText({{"WORK", 1, 4}, {"GAMES", 5, 5}}, 5));
  f.run("Alt-S");
  EXPECT_AT(f, 14, 1, "C       .TXT");
}

struct Viewing : Catalogue {
  std::string b = makeTempDir();
  Viewing() { mapDrive('B', b); }
};

TEST(CatViewFile, ShowsATextFilePageByPage) {
  Viewing f;
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + (i == 2 ? "\x0c" : "") + "\r\n";
  writeHostFile(f.b + "/READ.ME", text);
  f.run("PgDn PgDn Alt-V");
  EXPECT_EQ(f.screen().visiblePage(), 0);
  EXPECT_AT(f, 12, 20, "Which drive contains the disk WORK    ? ");
  EXPECT_AT(f, 14, 30, "(Press Esc to abort.)");
  f.run("PgDn PgDn Alt-V \"B\"");
  EXPECT_AT(f, 1, 22, "READ    .ME    03/16/84    100 bytes");
  EXPECT_EQ(f.row(2), line80(""));
  EXPECT_EQ(f.row(3), line80("Line 1"));
  EXPECT_EQ(f.row(4), line80("Line 2 "));
  EXPECT_EQ(f.row(20), line80("Line 18"));
  EXPECT_EQ(f.row(21), line80(""));
  EXPECT_AT(f, 25, 23, "Press" + kGlyph + "to continue, Esc to end  ");
  EXPECT_EQ(f.row(23), line80(""));
  f.run("PgDn PgDn Alt-V \"B\" Enter");
  EXPECT_EQ(f.row(3), line80("Line 19"));
  EXPECT_EQ(f.row(14), line80("Line 30"));
  EXPECT_AT(f, 23, 33, "<End of File> ");
  EXPECT_EQ(f.attr(23, 33), kHighlight);
  // Enter at the end: the entry screen, the same record, nothing written.
  f.run("PgDn PgDn Alt-V \"B\" Enter Enter");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "READ    .ME ");
  EXPECT_EQ(f.dta(), f.untouched());
  // Esc on the first page ends at once.
  f.run("PgDn PgDn Alt-V \"B\" Esc");
  EXPECT_EQ(f.screen().visiblePage(), 3);
}

TEST(CatViewFile, EighteenLinesFitOnePageAndAFullRowTakesOneLine) {
  Viewing f;
  std::string text = std::string(80, 'x') + "\r\n";
  for (int i = 2; i <= 18; ++i) text += "L" + std::to_string(i) + "\r\n";
  writeHostFile(f.b + "/READ.ME", text);
  f.run("PgDn PgDn Alt-V \"B\"");
  EXPECT_EQ(f.row(3), std::string(80, 'x'));
  EXPECT_EQ(f.row(4), line80("L2"));
  EXPECT_EQ(f.row(20), line80("L18"));
  EXPECT_AT(f, 23, 33, "<End of File> ");
}

// Printed as the PC prints: tabs to the next column of eight, a bell
// sounds and takes no place, other control bytes show as their glyphs.
TEST(CatViewFile, TabsBellsAndOtherControlBytes) {
  Viewing f;
  writeHostFile(f.b + "/READ.ME", "a\tb\tc\r\n\tTAB\x07" "BELL\x01\r\n1234567\t8\t\t9\r\n" +
                                        std::string(76, 'x') + "\tnext\r\n");
  f.run("PgDn PgDn Alt-V \"B\"");
  EXPECT_EQ(f.row(3), line80("a       b       c"));
  EXPECT_EQ(f.row(4), line80("        TABBELL\x01"));
  EXPECT_EQ(f.row(5), line80("1234567 8               9"));
  EXPECT_EQ(f.row(6), std::string(76, 'x') + "    ");  // the tab fills the row
  EXPECT_EQ(f.row(7), line80("next"));
  EXPECT_EQ(beeps(f), 1);
}

TEST(CatViewFile, TheDriveIsAskedOncePerDiskAndAgainWhenTheFileIsNotThere) {
  Viewing f;
  writeHostFile(f.b + "/READ.ME", "me\r\n");
  writeHostFile(f.b + "/READ.DOC", "doc\r\n");
  f.run("PgDn PgDn Alt-V \"B\" Enter PgUp Alt-V");
  EXPECT_AT(f, 1, 22, "READ    .DOC   03/15/84   1200 bytes");
  EXPECT_AT(f, 3, 1, "doc");
  // XREAD.BAS is not on B: the two lines, a beep, the question again.
  f.run("PgDn PgDn PgDn Alt-V \"B\"");
  EXPECT_AT(f, 6, 26, "XREAD   .BAS is not on drive B");
  EXPECT_AT(f, 8, 15, "Check to see that you have loaded the disk: WORK    ");
  EXPECT_AT(f, 12, 20, "Which drive contains the disk WORK    ? ");
  EXPECT_EQ(beeps(f), 1);
  f.run("PgDn PgDn PgDn Alt-V \"B\" Esc");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "XREAD   .BAS");
}

TEST(CatViewFile, AFileOnTheCatalogueDriveAsksForTheCatalogueDiskBack) {
  Viewing f;
  // The catalogue is on B: too.
  writeHostFile(f.b + "/VX7-FILE.DTA", f.dta());
  writeHostFile(f.b + "/VX7-FILE.DT2", f.idx);
  f.params.item(vx::kDataDrive) = "B:";
  writeHostFile(f.b + "/READ.ME", "me\r\n");
  f.run("PgDn PgDn Alt-V \"B\" Enter");
  EXPECT_EQ(f.row(23), line80(""));  // "<End of File>" and the viewer's prompt are gone
  EXPECT_EQ(f.row(24), line80("Put the VX7-FILE.DTA disk back in drive B"));
  EXPECT_EQ(f.row(25), line80(std::string(28, ' ') + "press" + kGlyph + "to continue"));
  f.run("PgDn PgDn Alt-V \"B\" Enter Enter");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "READ    .ME ");
}

TEST(CatViewFile, AFileStartingWithByte255GoesToTheTokenizedViewer) {
  Viewing f;
  // 10 PRINT 1 : link, line number 10, PRINT (145), blank, digit 1 (18), end.
  writeHostFile(f.b + "/XREAD.BAS", std::string("\xff\x0a\x00\x0a\x00\x91 \x12\x00\x00\x00", 11));
  f.run("PgDn PgDn PgDn Alt-V \"B\"");
  EXPECT_AT(f, 2, 30, "(Saved in binary)");
  f.run("PgDn PgDn PgDn Alt-V \"B\" Esc");
  EXPECT_EQ(f.screen().visiblePage(), 3);
  EXPECT_AT(f, 14, 1, "XREAD   .BAS");
}

}  // namespace
