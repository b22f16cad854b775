// Option 1 and option 4 end to end: keys in, screens at their rows and
// columns, and the record file and disk index compared byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "read/catalogue_builder.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ImageFile;
using vxtest::ImageSpec;
using vxtest::ReadFixture;

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";
const std::string kDs9 = " Double-Sided 9-sect";
const std::string kSs8 = " Single-Sided 8-sect";

std::string rec(const std::string& file, const std::string& disk, const std::string& category,
                const std::string& date, const std::string& size,
                const std::string& description = "") {
  return vxtest::recordBytes(file, disk, category, description, date, size);
}
const std::string kEnd = std::string("\\\x1a") + std::string(78, ' ') + "\r\n";
const std::string kSlashes = std::string(80, '/') + "\r\n";

std::string num5(int n) { return vxtest::rightField(std::to_string(n), 5); }
std::string line(const std::string& name, const std::string& format, const std::string& free,
                 int first, int last) {
  const std::string free10 = vxtest::rightField(free.empty() ? "" : free + "K free", 10);
  return "\"" + vxtest::field(name, 8) + format + free10 + num5(first) + num5(last) + "\"\r\n";
}
std::string index(int records, const std::vector<std::string>& lines) {
  std::string s = std::to_string(lines.size()) + "\r\n" + std::to_string(records) + "\r\n";
  for (const auto& l : lines) s += l;
  return s;
}

// Free space in K as the index shows it under DOS 2, from mdir.
std::string freeK(const std::string& image) {
  std::istringstream in(vxtest::mdirListing(image));
  std::string l;
  while (std::getline(in, l)) {
    if (l.find("bytes free") == std::string::npos) continue;
    std::string d;
    for (char c : l)
      if (c >= '0' && c <= '9') d += c;
    return " " + std::to_string((std::stoll(d) + 500) / 1000);  // thousands, rounded
  }
  return "?";
}

std::string q(const std::string& image) { return vxtest::shellQuote(image); }

// Images made with a fixed clock so that labels and subdirectories carry a
// known date (6 March 1985).
class CatalogueUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    setenv("SOURCE_DATE_EPOCH", "479000000", 1);
  }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  std::string image(const std::string& name, const ImageSpec& layout) {
    std::string path = vxtest::makeImage(f.dir, name, layout);
    EXPECT_FALSE(path.empty());
    return path;
  }
  // A run that stops inside an update has already written records; the
  // full run after it starts from the files as they were.
  void runPart(const std::string& keys) {
    const std::string dta = f.file(kDta), dt2 = f.file(kDt2);
    f.run(keys);
    vxtest::writeHostFile(f.dir + "/" + kDta, dta);
    vxtest::writeHostFile(f.dir + "/" + kDt2, dt2);
  }
  std::string small(const std::string& name, const std::string& label,
                    const std::vector<ImageFile>& files, int kb = 360) {
    ImageSpec s;
    s.kb = kb;
    s.label = label;
    s.files = files;
    return image(name, s);
  }
  ReadFixture f;
};

const std::vector<ImageFile> kThree = {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"},
                                       {"C.TXT", "ccccc", 0, "1985-03-05 10:30:00"},
                                       {"B.TXT", "bb", 0, "1985-03-05 10:30:00"}};

// Read drive A and add it under the proposed name, into a new catalogue.
const std::string kAddNew = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc";

// The label written first (mformat) or last (mlabel after the files): the
// volume entry heads the block either way.
TEST_F(CatalogueUpdate, AddsADiskAsOneSortedBlockUnderEitherDosVersion) {
  for (bool label_last : {false, true}) {
  SCOPED_TRACE(label_last ? "label last" : "label first");
  ImageSpec s;
  s.kb = 360;
  s.label = "DEMO";
  s.label_last = label_last;
  s.dirs = {"SUB"};
  s.files = {{"READ.ME", std::string(1030, 'r'), 0, "1985-03-05 10:30:00"},
             {"EMPTY", "", 0, "2000-01-01 00:00:00"},
             {"BIG.DAT", std::string(123456, 'b'), 0, "1999-12-31 23:59:00"},
             {"OLD.SYS", "os", vxtest::kHidden | vxtest::kSystem, "1980-01-01 00:00:00"}};
  std::string img = image("demo.img", s);
  f.mapDrive('A', img);
  const std::string records =
      rec("DEMO        ", "DEMO", "Vol. Name ", "03/06/85", "     0") +
      rec("BIG     .DAT", "DEMO", "", "12/31/99", "123456") +
      rec("EMPTY   .   ", "DEMO", "", "01/01/00", "     0") +
      rec("OLD     .SYS", "DEMO", "", "01/01/80", "     2") +
      rec("READ    .ME ", "DEMO", "", "03/05/85", "  1030") +
      rec("SUB         ", "DEMO", "Subdir. ", "03/06/85", "     0") + kEnd;

  for (int dos : {2, 1}) {
    SCOPED_TRACE("dos " + std::to_string(dos));
    f.config.dos = dos;
    std::remove((f.dir + "/" + kDta).c_str());
    std::remove((f.dir + "/" + kDt2).c_str());
    std::string warning_key = dos == 1 ? " Enter" : "";

    // The naming prompt proposes the volume label.
    f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\"" + warning_key);
    EXPECT_EQ(f.row(10, 20, 62), "Name or Number of disk being read: DEMO    ");
    EXPECT_EQ(f.row(11, 30, 49), "(Press Esc to quit.)");
    EXPECT_EQ(f.row(7), std::string(80, ' '));

    f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\"" + warning_key + " Enter Enter");
    EXPECT_EQ(f.row(25, 27, 49), "Add to catalog?  (Y/N) ");

    f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\"" + warning_key + " Enter Enter \"Y\"");
    EXPECT_EQ(f.file(kDta), records);
    // DOS 1 estimates the free space: 360K less the 124,928 bytes its
    // rounding counts for the files (1 + 121 clusters of 1024 bytes).
    std::string free = dos == 2 ? freeK(img) : " 236";
    EXPECT_EQ(f.file(kDt2), index(6, {line("DEMO", kDs9, free, 1, 6)}));
    // Back at the drive question after the disk was added.
    EXPECT_EQ(f.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
  }
  }
}

TEST_F(CatalogueUpdate, ADiskWithoutLabelGetsAVolumeEntryAndTheLastNameIsProposed) {
  f.mapDrive('A', small("a.img", "", {{"X.COM", "x", 0, "1985-03-05 10:30:00"}}, 160));
  for (int dos : {2, 1}) {
    SCOPED_TRACE("dos " + std::to_string(dos));
    f.config.dos = dos;
    std::remove((f.dir + "/" + kDta).c_str());
    std::remove((f.dir + "/" + kDt2).c_str());
    // Empty catalogue, no label: nothing proposed; the name is typed.
    f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\"");
    EXPECT_EQ(f.row(10, 20, 62), "Name or Number of disk being read:         ");
    EXPECT_EQ(f.row(8), std::string(80, ' '));

    // Add GAMES; the next diskette read in the same run proposes it as the
    // disk read last (under either DOS version).
    f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" \"games\" Enter Enter \"Y\" \"A\"");
    EXPECT_EQ(f.file(kDta), rec("GAMES       ", "GAMES", "Vol. Name ", "", "") +
                                rec("X       .COM", "GAMES", "", "03/05/85", "     1") + kEnd);
    std::string free = dos == 2 ? freeK(f.config.drives['A']) : " 160";
    EXPECT_EQ(f.file(kDt2), index(2, {line("GAMES", kSs8, free, 1, 2)}));
    EXPECT_EQ(f.row(7, 40, 72), "Disk does not have a volume name.");
    EXPECT_EQ(f.row(8, 40, 67), "Prompt shows last disk read:");
    EXPECT_EQ(f.row(10, 55, 62), "GAMES   ");

    // A fresh run has read nothing: the last disk of the catalogue is
    // proposed. "N" at the add question forgets the name read, so the next
    // diskette again gets the catalogue's last disk.
    const std::string before = f.file(kDta) + f.file(kDt2);
    f.run(ReadFixture::kStart + " \"1\" \"A\" \"OTHER\" Enter \"N\" \"A\"");
    EXPECT_EQ(f.row(8, 40, 73), "Prompt shows last disk in catalog:");
    EXPECT_EQ(f.row(10, 55, 62), "GAMES   ");
    EXPECT_EQ(f.file(kDta) + f.file(kDt2), before);
  }
}

TEST_F(CatalogueUpdate, UpdateKeepsMatchedRecordsMarksVanishedOnesAndAppendsNewFiles) {
  std::string img = small("demo.img", "DEMO", kThree);
  f.mapDrive('A', img);
  f.run(kAddNew);
  ASSERT_EQ(f.file(kDta), rec("DEMO        ", "DEMO", "Vol. Name ", "03/06/85", "     0") +
                              rec("A       .TXT", "DEMO", "", "03/05/85", "     3") +
                              rec("B       .TXT", "DEMO", "", "03/05/85", "     2") +
                              rec("C       .TXT", "DEMO", "", "03/05/85", "     5") + kEnd);
  // The description editor has filled in B; then the diskette changes.
  std::string dta = f.file(kDta);
  dta.replace(82 * 2 + 20, 46, "Letters   to Ann" + std::string(30, ' '));
  vxtest::writeHostFile(f.dir + "/" + kDta, dta);
  ASSERT_EQ(vxtest::runCommand("mdel -i " + q(img) + " ::A.TXT"), 0);
  vxtest::writeHostFile(f.dir + "/new", std::string(1500, 'n'));
  ASSERT_EQ(vxtest::runCommand("touch -d '1986-07-04 12:00' " + q(f.dir + "/new") +
                               " && mcopy -o -m -i " + q(img) + " " + q(f.dir + "/new") +
                               " ::C.TXT && mcopy -m -i " + q(img) + " " + q(f.dir + "/new") +
                               " ::D.TXT"),
                0);

  // Esc at the three choices only shows them again.
  f.run(ReadFixture::kStart + " \"1\" \"A\" Enter Esc");
  EXPECT_EQ(f.row(10, 27, 44), "Name already used.");
  EXPECT_EQ(f.row(12, 15, 56), "1  Delete entries in VX7-FILE for DEMO    ");
  EXPECT_EQ(f.row(13, 15, 60), "2  Update the listing in VX7-FILE for DEMO    ");
  EXPECT_EQ(f.row(14, 15, 40), "3  Enter another disk name");
  EXPECT_EQ(f.row(15), std::string(80, ' '));

  const std::string keys = ReadFixture::kStart + " \"1\" \"A\" Enter Esc \"2\"";
  runPart(keys);
  EXPECT_EQ(f.row(1, 31, 47), "Updating DEMO    ");
  EXPECT_EQ(f.row(2, 1, 20), "DEMO         no chng");
  EXPECT_EQ(f.row(3, 1, 20), "A       .TXT deleted");
  EXPECT_EQ(f.row(4, 1, 20), "B       .TXT no chng");
  EXPECT_EQ(f.row(5, 1, 20), "C       .TXT no chng");
  EXPECT_EQ(f.row(6, 1, 18), "D       .TXT added");
  EXPECT_EQ(f.row(25, 29, 50), "press \x11\xc4\xc4\xd9 to continue");

  f.run(keys + " Enter Esc");
  EXPECT_EQ(f.file(kDta),
            rec("DEMO        ", "DEMO", "Vol. Name ", "03/06/85", "     0") + kSlashes +
                rec("B       .TXT", "DEMO", "Letters", "03/05/85", "     2", "to Ann") +
                rec("C       .TXT", "DEMO", "", "07/04/86", "  1500") +
                rec("D       .TXT", "DEMO", "", "07/04/86", "  1500") + kEnd);
  EXPECT_EQ(f.file(kDt2), index(5, {line("DEMO", kDs9, freeK(img), 1, 5)}));
}

TEST_F(CatalogueUpdate, AnUnchangedDiskOfSeventyFilesPagesThreeColumnsAndChangesNothing) {
  ImageSpec s;
  s.kb = 360;
  s.label = "BIGDISK";
  for (int i = 1; i <= 70; ++i)
    s.files.push_back({"F" + std::to_string(100 + i) + ".DAT", "x", 0, "1985-03-05 10:30:00"});
  f.mapDrive('A', image("big.img", s));
  f.run(kAddNew);
  const std::string dta = f.file(kDta);
  const std::string dt2 = f.file(kDt2);
  ASSERT_EQ(dta.size(), 72u * 82);

  const std::string keys = ReadFixture::kStart + " \"1\" \"A\" Enter \"2\"";
  runPart(keys);
  // 71 lines: the volume entry, then F101 to F170; 63 fill the first page.
  EXPECT_EQ(f.row(2, 1, 20), "BIGDISK      no chng");
  EXPECT_EQ(f.row(22, 1, 20), "F120    .DAT no chng");
  EXPECT_EQ(f.row(2, 31, 50), "F121    .DAT no chng");
  EXPECT_EQ(f.row(22, 61, 80), "F162    .DAT no chng");
  EXPECT_EQ(f.row(25, 29, 50), "press \x11\xc4\xc4\xd9 to continue");

  runPart(keys + " Enter");
  EXPECT_EQ(f.row(2, 1, 20), "F163    .DAT no chng");
  EXPECT_EQ(f.row(9, 1, 20), "F170    .DAT no chng");
  EXPECT_EQ(f.row(10), std::string(80, ' '));
  EXPECT_EQ(f.row(1), std::string(80, ' '));

  f.run(keys + " Enter Enter Esc");
  EXPECT_EQ(f.file(kDta), dta);
  EXPECT_EQ(f.file(kDt2), dt2);
}

TEST_F(CatalogueUpdate, DeletedWithChoiceOneAndAddedAgainKeepsTheFormatOfTheDiskRead) {
  std::string demo = small("demo.img", "DEMO", kThree);
  std::string other = small("other.img", "OTHER", {{"Z.TXT", "z", 0, "1985-03-05 10:30:00"}}, 160);
  f.mapDrive('A', demo);
  f.mapDrive('B', other);
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" \"B\" Enter \"Y\" Esc");
  ASSERT_EQ(f.file(kDt2), index(6, {line("DEMO", kDs9, freeK(demo), 1, 4),
                                    line("OTHER", kSs8, freeK(other), 5, 6)}));
  const std::string other_records = f.file(kDta).substr(82 * 4, 82 * 2);
  ASSERT_EQ(vxtest::runCommand("mdel -i " + q(demo) + " ::B.TXT ::C.TXT"), 0);

  const std::string keys = ReadFixture::kStart + " \"1\" \"A\" Enter \"1\"";
  f.run(keys);
  EXPECT_EQ(f.row(17, 1, 9), "Verify - ");
  EXPECT_EQ(f.row(18), vxtest::field("Delete files already in the catalog with the disk name of "
                                     "DEMO     (Y/N)  ",
                                     80));

  f.run(keys + " \"Y\"");  // marked deleted, back at the naming prompt
  EXPECT_EQ(f.row(10, 20, 62), "Name or Number of disk being read: DEMO    ");
  EXPECT_EQ(f.file(kDt2), index(6, {line("OTHER", kSs8, freeK(other), 5, 6)}));

  f.run(keys + " \"Y\" Enter \"Y\" Esc");
  EXPECT_EQ(f.file(kDta), kSlashes + kSlashes + kSlashes + kSlashes + other_records +
                              rec("DEMO        ", "DEMO", "Vol. Name ", "03/06/85", "     0") +
                              rec("A       .TXT", "DEMO", "", "03/05/85", "     3") + kEnd);
  EXPECT_EQ(f.file(kDt2), index(8, {line("OTHER", kSs8, freeK(other), 5, 6),
                                    line("DEMO", kDs9, freeK(demo), 7, 8)}));
}

// The ways out of "Name already used." that change nothing: choice 3 and a
// declined delete go back to the naming prompt; Esc at the insert-disk prompt
// of the delete ends the option at the menu, the disk still in the index.
TEST_F(CatalogueUpdate, ChoicesThatLeaveTheCatalogueAsItWas) {
  f.mapDrive('A', small("demo.img", "DEMO", kThree));
  f.run(kAddNew);
  const std::string dta = f.file(kDta), dt2 = f.file(kDt2);
  struct Case {
    const char* what;
    std::string keys;
    bool record_file_gone;
    bool at_menu;
  };
  const Case cases[] = {
      {"another name", "\"3\"", false, false},
      {"delete declined", "\"1\" \"N\"", false, false},
      {"Esc at the insert-disk prompt", "\"1\" \"Y\" Esc", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxtest::writeHostFile(f.dir + "/" + kDta, dta);
    if (c.record_file_gone) std::remove((f.dir + "/" + kDta).c_str());
    f.run(ReadFixture::kStart + " \"1\" \"A\" Enter " + c.keys);
    if (c.at_menu) {
      EXPECT_EQ(f.machine->screen().visiblePage(), 2);
      EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
    } else {
      EXPECT_EQ(f.row(10, 20, 62), "Name or Number of disk being read: DEMO    ");
      EXPECT_EQ(f.row(11, 30, 49), "(Press Esc to quit.)");
      EXPECT_EQ(f.file(kDta), dta);
    }
    EXPECT_EQ(f.file(kDt2), dt2);
    EXPECT_EQ(vxtest::hostFileExists(f.dir + "/" + kDta), !c.record_file_gone);
  }
}

TEST_F(CatalogueUpdate, OptionFourMarksOneDiskDeletedAndTheOthersKeepTheirNumbers) {
  f.mapDrive('A', small("a.img", "", {{"P.TXT", "p", 0, "1985-03-05 10:30:00"}}, 160));
  f.run(ReadFixture::kNewCatalogue +
        " \"1\" \"A\" \"ONE\" Enter Enter \"Y\" \"A\" \"TWO\" Enter \"Y\" \"A\" \"THREE\" Enter \"Y\" Esc");
  const std::string free = freeK(f.config.drives['A']);
  const std::string dt2 = f.file(kDt2);
  ASSERT_EQ(dt2, index(6, {line("ONE", kSs8, free, 1, 2), line("TWO", kSs8, free, 3, 4),
                           line("THREE", kSs8, free, 5, 6)}));
  const std::string dta = f.file(kDta);

  const std::string keys = ReadFixture::kStart + " \"4\" \"TWO\" Enter";
  f.run(keys);
  EXPECT_EQ(f.row(11), std::string(80, ' '));
  EXPECT_EQ(f.row(12, 1, 9), "Verify - ");
  EXPECT_EQ(f.row(13), vxtest::field("Delete files already in the catalog with the disk name of "
                                     "TWO      (Y/N)  ",
                                     80));

  f.run(keys + " \"N\"");  // declined: back at the menu, nothing changed
  EXPECT_EQ(f.file(kDta), dta);
  EXPECT_EQ(f.file(kDt2), dt2);

  f.run(keys + " \"Y\"");
  EXPECT_EQ(f.file(kDta), dta.substr(0, 164) + kSlashes + kSlashes + dta.substr(328));
  EXPECT_EQ(f.file(kDt2),
            index(6, {line("ONE", kSs8, free, 1, 2), line("THREE", kSs8, free, 5, 6)}));
}

// An index counting 3 records over a file of 1: marking the disk deleted
// would rewrite an index over records that are not there. Refused, and
// both files stay as they were.
TEST_F(CatalogueUpdate, OptionFourOnARecordFileShorterThanItsIndexChangesNothing) {
  const std::string dt2 = index(3, {line("OLD", kSs8, " 1", 1, 3)});
  const std::string dta = rec("X", "OLD", "", "", "");
  vxtest::writeHostFile(f.dir + "/" + kDt2, dt2);
  vxtest::writeHostFile(f.dir + "/" + kDta, dta);
  const std::string keys = ReadFixture::kStart + " \"4\" \"OLD\" Enter \"Y\"";
  f.run(keys);
  EXPECT_EQ(f.row(7, 4, 78),
            "The catalog file is cut short: it holds 1 whole record, its index counts 3.");
  EXPECT_EQ(f.row(9, 10, 29), "Nothing was deleted.");
  f.run(keys + " Enter");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  EXPECT_EQ(f.file(kDta), dta);
  EXPECT_EQ(f.file(kDt2), dt2);
}

struct RangeCase {
  int first;
  int last;
};

class StoredRange : public CatalogueUpdate, public ::testing::WithParamInterface<RangeCase> {};

// The disk has no volume label, so its own volume record finds no entry and
// is marked deleted: the recounted range starts at its first file.
TEST_P(StoredRange, ARangeThatDoesNotHoldTogetherIsRecountedFromTheWholeFile) {
  f.mapDrive('A', small("a.img", "", {{"P.TXT", "p", 0, "1985-03-05 10:30:00"},
                                      {"Q.TXT", "q", 0, "1985-03-05 10:30:00"}}, 160));
  f.run(ReadFixture::kNewCatalogue +
        " \"1\" \"A\" \"ONE\" Enter Enter \"Y\" \"A\" \"TWO\" Enter \"Y\" Esc");
  const std::string free = freeK(f.config.drives['A']);
  const std::string dta = f.file(kDta);
  ASSERT_EQ(f.file(kDt2), index(6, {line("ONE", kSs8, free, 1, 3), line("TWO", kSs8, free, 4, 6)}));
  vxtest::writeHostFile(f.dir + "/" + kDt2,
                        index(6, {line("ONE", kSs8, free, GetParam().first, GetParam().last),
                                  line("TWO", kSs8, free, 4, 6)}));
  const std::string keys = ReadFixture::kStart + " \"1\" \"A\" \"ONE\" Enter \"2\"";
  runPart(keys);
  EXPECT_EQ(f.row(2, 1, 20), "ONE          deleted");
  EXPECT_EQ(f.row(3, 1, 20), "P       .TXT no chng");
  f.run(keys + " Enter Esc");
  EXPECT_EQ(f.file(kDta), kSlashes + dta.substr(82));
  EXPECT_EQ(f.file(kDt2), index(6, {line("ONE", kSs8, free, 2, 3), line("TWO", kSs8, free, 4, 6)}));
}

INSTANTIATE_TEST_SUITE_P(Ranges, StoredRange,
                         ::testing::Values(RangeCase{4, 6},      // another disk's records
                                           RangeCase{2, 3},      // record before first is ONE's
                                           RangeCase{1, 2},      // record after last is ONE's
                                           RangeCase{3, 1},      // last below first
                                           RangeCase{9999, 0},   // not known
                                           RangeCase{0, 3},      // not known
                                           RangeCase{-5, 3},     // damaged
                                           RangeCase{1, 40}),    // past the end
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                           auto number = [](int n) {
                             return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
                           };
                           return "first" + number(info.param.first) + "last" +
                                  number(info.param.last);
                         });

class Limits;

// A limit of the catalogue, tried at it and one past it: prepare(n) makes
// the catalogue and the diskette in drive A for size n and gives the keys
// after "1 A <name> Enter" that lead to the refusal.
struct LimitCase {
  const char* what;
  std::function<std::string(Limits&, int n)> prepare;
  int accepted;         // n that is still added (-1: no such side)
  int refused;          // n that is refused
  const char* message;  // on row 12 when refused
  const char* name = "NEWDISK";  // the name the disk is given
};

class Limits : public CatalogueUpdate, public ::testing::WithParamInterface<LimitCase> {
 public:
  int disks_before = 0, records_before = 0, new_records = 0;

  void write(const std::string& name, const std::string& bytes) {
    vxtest::writeHostFile(f.dir + "/" + name, bytes);
  }

  void catalogue(int disks, int records) {
    disks_before = disks;
    records_before = records;
    std::vector<std::string> lines;
    for (int i = 1; i <= disks; ++i)
      lines.push_back(line("D" + std::to_string(i), kSs8, " 1", 1, records));
    std::string dta;
    for (int i = 1; i <= records; ++i) dta += rec("X", "D1", "", "", "");
    vxtest::writeHostFile(f.dir + "/" + kDt2, index(records, lines));
    vxtest::writeHostFile(f.dir + "/" + kDta, dta + kEnd);
  }
  // A 360K diskette with files F1.DAT .. Fn.DAT and maybe a label.
  void diskette(int files, const std::string& label = "") {
    ImageSpec s;
    s.kb = 360;
    s.label = label;
    for (int i = 1; i <= files; ++i)
      s.files.push_back({"F" + std::to_string(i) + ".DAT", "x", 0, "1985-03-05 10:30:00"});
    f.mapDrive('A', image("a.img", s));
    new_records = files + 1;  // and the volume entry
  }
};

TEST_P(Limits, AtTheLimitTheDiskIsAddedPastItTheCatalogueIsUnchanged) {
  const LimitCase& c = GetParam();
  const std::string keys =
      ReadFixture::kStart + " \"1\" \"A\" \"" + std::string(c.name) + "\" Enter";
  if (c.accepted >= 0) {
    SCOPED_TRACE("at the limit: " + std::to_string(c.accepted));
    c.prepare(*this, c.accepted);
    const std::string dta = f.file(kDta);
    f.run(keys + " \"Y\"");
    EXPECT_EQ(f.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
    const std::string after = f.file(kDta);
    const int total = records_before + new_records;
    ASSERT_EQ(after.size(), static_cast<size_t>(total + 1) * 82);
    EXPECT_EQ(after.substr(0, records_before * 82), dta.substr(0, records_before * 82));
    EXPECT_EQ(after.substr(records_before * 82, 20), "NEWDISK     NEWDISK ");
    EXPECT_EQ(after.substr(total * 82), kEnd);
    const std::string dt2 = f.file(kDt2);
    const std::string head = std::to_string(disks_before + 1) + "\r\n" + std::to_string(total) + "\r\n";
    EXPECT_EQ(dt2.substr(0, head.size()), head);
    EXPECT_EQ(dt2.substr(dt2.size() - 13), num5(records_before + 1) + num5(total) + "\"\r\n");
  }
  SCOPED_TRACE("past the limit: " + std::to_string(c.refused));
  const std::string refused_keys = keys + c.prepare(*this, c.refused);
  const std::string before = f.file(kDta) + "|" + f.file(kDt2);
  f.run(refused_keys);
  EXPECT_NE(f.row(12).find(c.message), std::string::npos) << f.row(12);
  EXPECT_EQ(f.row(25, 29, 50), "press \x11\xc4\xc4\xd9 to continue");
  f.run(refused_keys + " Enter Esc");
  EXPECT_EQ(f.file(kDta) + "|" + f.file(kDt2), before);
}

// An update that adds files is held to the record limit as an add is: a
// catalogue of n records, the last of them disk D1's one file (not on the
// diskette any more), D1 read again from a diskette of two files without
// label, whose two files are new: 9997 records take them, 9998 do not,
// and the catalogue is then left as it was.
TEST_F(Limits, AnUpdateAddingFilesStopsAtTheRecordLimit) {
  auto catalogueEndingWithD1 = [&](int n) {
    std::string dta;
    for (int i = 1; i < n; ++i) dta += rec("X", "D0", "", "", "");
    dta += rec("Y", "D1", "", "", "");
    write(kDt2, index(n, {line("D0", kSs8, " 1", 1, n - 1), line("D1", kSs8, " 1", n, n)}));
    write(kDta, dta + kEnd);
  };
  const std::string keys = ReadFixture::kStart + " \"1\" \"A\" \"D1\" Enter \"2\"";
  {
    SCOPED_TRACE("at the limit");
    catalogueEndingWithD1(9997);
    diskette(2);
    f.run(keys + " Enter Esc");
    EXPECT_EQ(f.machine->keysLeft(), 0u);
    const std::string dta = f.file(kDta);
    ASSERT_EQ(dta.size(), 10000u * 82);
    EXPECT_EQ(dta.substr(9999 * 82), kEnd);
    EXPECT_EQ(dta.substr(9996 * 82, 82), kSlashes);  // Y, gone from the diskette
    EXPECT_EQ(f.file(kDt2).substr(0, 9), "2\r\n9999\r\n");
  }
  SCOPED_TRACE("past the limit");
  catalogueEndingWithD1(9998);
  diskette(2);
  const std::string before = f.file(kDta) + "|" + f.file(kDt2);
  f.run(keys);
  EXPECT_NE(f.row(12).find("more than 9999 records"), std::string::npos) << f.row(12);
  f.run(keys + " Enter Esc");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.file(kDta) + "|" + f.file(kDt2), before);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Limits,
    ::testing::Values(
        // Disks in the index before: 199 take one more, 200 do not.
        LimitCase{"disks",
                  [](Limits& t, int n) {
                    t.catalogue(n, 1);
                    t.diskette(1);
                    return std::string();
                  },
                  199, 200, "already holds 200 disks"},
        // Records before a disk of 5 files and its volume entry: 9993 + 6
        // make 9999; 9994 + 6 do not fit. Esc at the add question only asks again.
        LimitCase{"records",
                  [](Limits& t, int n) {
                    t.catalogue(1, n);
                    t.diskette(5);
                    return std::string(" Esc \"Y\"");
                  },
                  9993, 9994, "more than 9999 records"},
        // Entries of a diskette without a label: 111 leave room for the
        // volume entry the disk needs, 112 do not.
        LimitCase{"entries",
                  [](Limits& t, int n) {
                    t.catalogue(0, 0);
                    t.diskette(n);
                    return std::string();
                  },
                  111, 112, "112 entries and no volume name"},
        LimitCase{"reserved name",
                  [](Limits& t, int) {
                    t.catalogue(0, 0);
                    t.diskette(1);
                    return std::string();
                  },
                  -1, 0, "marks deleted entries", "////////"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// A full root directory with a label: the label is one of the 112 entries,
// so the disk has its volume entry and is added whole.
TEST_F(CatalogueUpdate, AFullRootWithALabelIsAddedWhole) {
  ImageSpec s;
  s.kb = 360;
  s.label = "FULL";
  for (int i = 1; i <= 111; ++i)
    s.files.push_back({"F" + std::to_string(i) + ".DAT", "x", 0, "1985-03-05 10:30:00"});
  f.mapDrive('A', image("full.img", s));
  f.run(kAddNew);
  const std::string dta = f.file(kDta);
  ASSERT_EQ(dta.size(), 113u * 82);
  EXPECT_EQ(dta.substr(0, 82), rec("FULL        ", "FULL", "Vol. Name ", "03/06/85", "     0"));
  EXPECT_EQ(dta.substr(112 * 82), kEnd);
  EXPECT_EQ(f.file(kDt2).substr(0, 8), "1\r\n112\r\n");
}

// A disk of a format not known is not added (it would enter the catalogue
// as a disk without files); a file too large for the size field is stored
// with the field blank.
TEST_F(CatalogueUpdate, UnknownFormatIsNotAddedAndOversizedFileIsStoredSoundly) {
  // A garbage media byte: the format is not known, nothing is read.
  std::string bad = small("bad.img", "", {{"P.TXT", "p", 0, ""}}, 360);
  ASSERT_EQ(vxtest::runCommand("printf '\\102' | dd of=" + q(bad) +
                               " bs=1 seek=512 conv=notrunc 2>/dev/null"),
            0);
  // A directory entry claiming 1,234,567 bytes: the size field is left blank.
  std::string huge = small("huge.img", "", {{"H.TXT", "h", 0, "1985-03-05 10:30:00"}}, 360);
  ASSERT_EQ(vxtest::runCommand("printf '\\207\\326\\022\\000' | dd of=" + q(huge) +
                               " bs=1 seek=$((5*512+28)) conv=notrunc 2>/dev/null"),
            0);
  f.mapDrive('A', bad);
  f.mapDrive('B', huge);
  // A: the message, Enter, the drive question again; B: named and added.
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter \"B\" \"HUGE\" Enter Enter \"Y\" Esc");
  EXPECT_EQ(f.file(kDta), rec("HUGE        ", "HUGE", "Vol. Name ", "", "") +
                              rec("H       .TXT", "HUGE", "", "03/05/85", "") + kEnd);
  EXPECT_EQ(f.file(kDt2), index(2, {line("HUGE", kDs9, freeK(huge), 1, 2)}));
}

}  // namespace

namespace {

// A damaged volume label with a line end in it: the disk name proposed from
// it must not split the disk's line of the index.
TEST_F(CatalogueUpdate, ControlCharactersOfALabelDoNotReachTheIndex) {
  // A line end, the last control character and DEL.
  for (char control : {'\r', '\x1f', '\x7f'}) {
    SCOPED_TRACE(static_cast<int>(control));
    std::string img = small("cr.img", "AB CD", kThree);
    std::string bytes = vxtest::readHostFile(img);
    const std::string label = std::string("AB CD      ") + '\x08';
    size_t at = bytes.find(label, 512);  // the root directory's entry, not the boot sector
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2] = control;
    vxtest::writeHostFile(img, bytes);
    f.mapDrive('A', img);

    f.run(kAddNew);
    const std::string dt2 = f.file(kDt2);
    EXPECT_EQ(dt2.substr(0, 7), "1\r\n4\r\n\"");
    EXPECT_EQ(dt2.substr(6, 9), "\"AB_CD   ");
    EXPECT_EQ(std::count(dt2.begin(), dt2.end(), '\r'), 3);
    // The volume entry keeps the label's bytes; the disk name field is clean.
    const std::string dta = f.file(kDta);
    EXPECT_EQ(dta.substr(0, 20), std::string("AB") + control + "CD      " + " " + "AB_CD   ");

    // The next start reads the disk back whole, record numbers included.
    f.run(ReadFixture::kStart + " \"6\"");
    EXPECT_EQ(f.row(4, 1, 8), "AB_CD   ");
    std::remove((f.dir + "/" + kDta).c_str());
    std::remove((f.dir + "/" + kDt2).c_str());
  }
}

}  // namespace

namespace {

// A blank answer to the disk name (nothing proposed, or the proposal wiped
// with Ctrl-End) would make a disk that can never be chosen: asked again.
TEST_F(CatalogueUpdate, ABlankDiskNameIsAskedForAgain) {
  std::string image = small("a.img", "", {{"A.TXT", "a", 0, "1985-03-05 10:30:00"}}, 360);
  std::string labelled = small("l.img", "UTILS", {{"B.TXT", "b", 0, ""}}, 360);
  f.mapDrive('A', image);
  f.mapDrive('B', labelled);
  const std::string prompt = "Name or Number of disk being read: ";
  for (const char* blank : {"\"A\" Enter", "\"A\" Space Space Enter", "\"B\" Ctrl-End Enter",
                            "\"B\" Space Enter"}) {
    SCOPED_TRACE(blank);
    f.run(ReadFixture::kNewCatalogue + " \"1\" " + blank);
    EXPECT_TRUE(f.ended_by_script);
    EXPECT_EQ(f.row(10, 20, 19 + static_cast<int>(prompt.size())), prompt);
    EXPECT_EQ(f.file(kDta), "");
    EXPECT_EQ(f.file(kDt2), "");
  }
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter \"ONE\" Enter Enter \"Y\" Esc");
  EXPECT_EQ(f.file(kDta), rec("ONE         ", "ONE", "Vol. Name ", "", "") +
                              rec("A       .TXT", "ONE", "", "03/05/85", "     1") + kEnd);
}

}  // namespace
