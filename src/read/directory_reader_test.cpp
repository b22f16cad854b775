// The directory reader against diskette images made by mtools: what it takes
// from the sectors must be what mdir and minfo say is on the diskette.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "read/disk_read_program.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vx::DirEntry;
using vxtest::ImageFile;
using vxtest::ImageSpec;

// One file line of "mdir -a".
struct Listed {
  std::string name;  // "NAME    .EXT" as the catalogue writes it
  std::string date;  // MM/DD/YY
  // Stays 0 for a subdirectory, for which mdir prints "<DIR>" in place of a number.
  long long size = 0;
  bool dir = false;
};

// Filled from an mdir listing by parseMdir, or put together by hand where a test expects only some
// of the listed entries.
struct MdirResult {
  std::vector<Listed> files;
  long long free_bytes = -1;
};

// text blank-padded on the right to width.
std::string pad(const std::string& text, size_t width) {
  // Longer text is returned whole, not cut, so a row or name that is too long fails its comparison
  // instead of passing unnoticed.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Joins the digits of a grouped number: "233 472 bytes free" gives "233472". It takes every digit
// in the text, so the line may hold one number only.
std::string digitsOnly(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// Reads the listing by fixed columns: the name is at 0-7, the extension at 9-11, and size and date
// follow from 12 on. The sample line below gives "READ    .ME ", 1030 and "03/05/85". Lines that
// do not have this shape are passed over.
MdirResult parseMdir(const std::string& listing) {
  MdirResult out;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // Tested first, because this line begins with blanks and the filter below would drop it.
    if (line.find("bytes free") != std::string::npos) {
      out.free_bytes = std::stoll(digitsOnly(line));
      continue;
    }
    // "READ     ME       1030 1985-03-05  10:30"
    if (line.size() < 33 || line[0] == ' ') continue;
    // The heading of the listing starts in the first column, so the test for a leading blank does
    // not catch it.
    if (line.rfind("Directory", 0) == 0) continue;
    Listed f;
    f.name = pad(line.substr(0, 8), 8) + "." + pad(line.substr(9, 3), 3);
    // Starting behind the extension keeps blanks inside the name columns from being taken for
    // separators of size and date.
    std::istringstream rest(line.substr(12));
    std::string size, date;
    rest >> size >> date;
    // A date as YYYY-MM-DD has ten characters. Other lines leave here, before stoll could throw on
    // a word that is no number and before the date is cut by position.
    if (date.size() != 10) continue;
    f.dir = size == "<DIR>";
    f.size = f.dir ? 0 : std::stoll(size);
    // Turns 1985-03-05 into 03/05/85, the order in which the catalogue writes dates; the century
    // is dropped.
    f.date = date.substr(5, 2) + "/" + date.substr(8, 2) + "/" + date.substr(2, 2);
    out.files.push_back(f);
  }
  return out;
}

// The media byte and the cluster size in bytes, as minfo reports them.
struct Minfo {
  // Both fields keep -1 when minfo prints no such line, and no format or cluster size the reader
  // gives can equal the result.
  int media = -1;
  int cluster_bytes = -1;
};

// minfo gives the media byte in hexadecimal and the cluster size in sectors. A size of 2 becomes 2
// x 512 = 1024 bytes, the unit in which the reader keeps cluster_size. stoi stops at the first
// character that is no digit, so words behind the number do no harm.
Minfo minfo(const std::string& image) {
  Minfo m;
  std::istringstream in(
      vxtest::commandOutput("minfo -i " + vxtest::shellQuote(image) + " :: 2>&1"));
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("media byte: ", 0) == 0) m.media = std::stoi(l.substr(12), nullptr, 16);
    if (l.rfind("cluster size: ", 0) == 0) m.cluster_bytes = 512 * std::stoi(l.substr(14));
  }
  return m;
}

// A program object driven directly: the reader's state is its members.
struct Reader {
  // Must stay declared before program: members are constructed in the order of their declaration,
  // and program is built from pc.
  vx::ScriptedMachine pc;
  vx::DiskReadProgram program;
  // read() returns false both when Esc quits and when the reader asks for a key that the script
  // does not have. This flag tells the two apart.
  bool script_ran_out = false;

  Reader(const vx::MachineConfig& config, const std::string& keys)
      : pc(config), program(pc) {
    // The reader only asks whether the version is 2, so the machine's version is reduced to 1 or
    // 2. It has to be set before read(), since it decides the format numbers, the free space and
    // the boot sector road.
    program.dos_version = pc.dosVersion() <= 1 ? 1 : 2;
    pc.type(keys);
  }
  // Running out of keys is a normal end for many tests here: they stop the reader at a question or
  // a message on purpose. The screen and the program's members stay as they were at that moment
  // and can then be checked.
  bool read() {
    try {
      return program.readDirectory();
    } catch (const vx::ScriptEnd&) {
      script_ran_out = true;
      return false;
    }
  }
  // Rows and columns count from 1 and both ends are included, so columns 15 to 63 are 49
  // characters.
  std::string row(int r, int from = 1, int to = 80) {
    return pc.screen().rowText(pc.screen().visiblePage(), r, from, to);
  }
};

// Only A: is mapped. The tests of failing drives rely on this: B: has no image at all, and C:, the
// current drive, is the folder dir.
vx::MachineConfig configFor(const std::string& dir, const std::string& image, int dos) {
  vx::MachineConfig c;
  c.current_dir = dir;
  c.drives['A'] = image;
  c.dos = dos;
  return c;
}

// The entries the reader kept, volume entry left out, compared with mdir.
void expectSameAsMdir(const vx::DiskReadProgram& p, const MdirResult& m) {
  std::vector<Listed> got;
  for (int i = 1; i <= p.entry_count(); ++i) {
    // volume_index counts from 1, and 0 means that the disk has no label; the loop starts at 1, so
    // 0 skips nothing.
    if (i == p.volume_index) continue;
    const DirEntry& e = p.entries[i - 1];
    Listed f;
    f.dir = e.category == "Subdir. ";
    // Subdirectories are kept in the label form ("SUB" + blanks).
    f.name = f.dir ? e.name.substr(0, 8) + "." + e.name.substr(8, 3) : e.name;
    f.date = e.date;
    f.size = e.size;
    got.push_back(f);
  }
  // The loop below indexes both lists by one counter, so unequal lengths must stop here. An ASSERT
  // leaves only this helper; the test that called it goes on.
  ASSERT_EQ(got.size(), m.files.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i + 1) + " " + m.files[i].name);
    EXPECT_EQ(got[i].name, m.files[i].name);
    EXPECT_EQ(got[i].date, m.files[i].date);
    EXPECT_EQ(got[i].dir, m.files[i].dir);
    // The 0 of a subdirectory is put in by parseMdir and not printed by mdir, so it proves nothing
    // about the size.
    if (!m.files[i].dir) {
      EXPECT_EQ(got[i].size, m.files[i].size);
    }
  }
}

// A root directory with an entry of each kind the reader treats differently: label, subdirectory,
// deleted, empty, large and hidden system file. Its live entries, without the label, are SUB,
// READ.ME, EMPTY, BIG.DAT and OLD.SYS. SUB/INNER.TXT lies one level down and must not turn up in
// the reader's list.
ImageSpec mixedDisk(int kb, const std::string& label, bool label_last) {
  ImageSpec s;
  s.kb = kb;
  s.label = label;
  s.label_last = label_last;
  s.dirs = {"SUB"};
  s.files = {
      {"READ.ME", std::string(1030, 'r'), 0, "1985-03-05 10:30:00"},
      {"GONE.TMP", "x", 0, "1985-06-01 08:00:00"},
      {"EMPTY", "", 0, "2000-01-01 00:00:00"},
      {"BIG.DAT", std::string(123456, 'b'), 0, "1999-12-31 23:59:00"},
      {"OLD.SYS", "os", vxtest::kHidden | vxtest::kSystem | vxtest::kReadOnly,
       "1980-01-01 00:00:00"},
      {"SUB/INNER.TXT", "inside", 0, "1985-03-05 10:30:00"},
  };
  s.deleted = {"GONE.TMP"};  // a deleted entry between live ones
  return s;
}

struct FormatCase {
  int kb;
  int dos;
  // 1 to 4 stand for the media bytes FC to FF; under DOS 2 the reader adds 4, so 360K (FD) is 2
  // under DOS 1 and 6 under DOS 2.
  int format;
  // 512 for the odd formats and 1024 for the even ones, which are the double-sided diskettes.
  int cluster;
  // Set for the nine-sector sizes under DOS 1, where the script needs an Enter to get past the
  // message.
  bool warning;
  const char* free_text;  // DOS 2 only: mdir's free bytes / 1000, rounded
};

class ReadEveryFormat : public ::testing::TestWithParam<FormatCase> {};

// bytes_used of mixedDisk by hand: READ.ME 1030 bytes counts 2 x 512 or
// 1 x 1024 (2.01 + 0.9 and 1.006 + 0.9), BIG.DAT 123456 counts 242 x 512 or
// 121 x 1024 = 123904, OLD.SYS (2 bytes), EMPTY, SUB and the label count 0:
// 124928 either way.
constexpr double kMixedBytesUsed = 124928;

TEST_P(ReadEveryFormat, EntriesDatesSizesAndFreeSpaceAreWhatMdirReports) {
  const FormatCase c = GetParam();
  struct LabelCase {
    const char* label;
    bool last;         // set by mlabel after the files: it takes GONE.TMP's slot
    int volume_index;  // its place among the entries read
  };
  // The label comes first, is missing, or comes late. In the last case it is entry 3, since two
  // live entries stand before the slot that GONE.TMP gave up; so the reader must not take it for
  // granted that a label leads the directory.
  for (const LabelCase l : {LabelCase{"DEMO", false, 1}, LabelCase{"", false, 0},
                            LabelCase{"DEMO", true, 3}}) {
    SCOPED_TRACE(std::to_string(c.kb) + "K dos " + std::to_string(c.dos) + " label '" +
                 l.label + (l.last ? "' last" : "'"));
    std::string dir = vxtest::makeTempDir();
    std::string image = vxtest::makeImage(dir, "d.img", mixedDisk(c.kb, l.label, l.last));
    ASSERT_FALSE(image.empty());
    MdirResult m = parseMdir(vxtest::mdirListing(image));
    // Guards the parser as much as the image: with a listing that was misread, the comparison
    // below would mean little.
    ASSERT_EQ(m.files.size(), 5u) << vxtest::mdirListing(image);

    Reader r(configFor(dir, image, c.dos), c.warning ? "\"A\" Enter" : "\"A\"");
    ASSERT_TRUE(r.read());
    EXPECT_FALSE(r.script_ran_out);
    const vx::DiskReadProgram& p = r.program;
    EXPECT_EQ(p.disk_format, c.format);
    EXPECT_EQ(p.cluster_size, c.cluster);
    // The same as minfo says: media FC..FF are formats 1..4 (+4 under DOS 2).
    Minfo info = minfo(image);
    // A second check that does not rest on the table: for 360K minfo says FD, and FD - FB = 2,
    // plus 4 under DOS 2 makes 6.
    EXPECT_EQ(p.disk_format, info.media - 0xFB + (c.dos == 2 ? 4 : 0));
    EXPECT_EQ(p.cluster_size, info.cluster_bytes);
    EXPECT_EQ(p.drive_number, 0);
    expectSameAsMdir(p, m);
    // The label is kept as an entry of its own, so it adds one to the five that mdir lists.
    EXPECT_EQ(p.entry_count(), l.volume_index ? 6 : 5);
    EXPECT_EQ(p.volume_index, l.volume_index);
    // A label is kept without the dot of a file name: twelve characters, padded with blanks.
    if (l.volume_index) { EXPECT_EQ(p.entries[l.volume_index - 1].name, "DEMO        "); }
    EXPECT_EQ(p.bytes_used, kMixedBytesUsed);
    // The reader adds a half and drops the fraction: 33280 bytes give 33.78 and so 33, 193536 give
    // 194.04 and so 194. Under DOS 1 free space is not asked for and the text stays empty.
    EXPECT_EQ(p.free_text, c.dos == 2 ? c.free_text : "");
  }
}

// Free space of mixedDisk as mdir reports it: 160K 33280 bytes (65 clusters
// of 512), 180K 52736 (103 x 512), 320K 193536 (189 x 1024), 360K 233472
// (228 x 1024).
INSTANTIATE_TEST_SUITE_P(Formats, ReadEveryFormat,
                         ::testing::Values(FormatCase{160, 2, 7, 512, false, " 33"},
                                           FormatCase{180, 2, 5, 512, false, " 53"},
                                           FormatCase{320, 2, 8, 1024, false, " 194"},
                                           FormatCase{360, 2, 6, 1024, false, " 233"},
                                           FormatCase{160, 1, 3, 512, false, ""},
                                           FormatCase{180, 1, 1, 512, true, ""},
                                           FormatCase{320, 1, 4, 1024, false, ""},
                                           FormatCase{360, 1, 2, 1024, true, ""}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // Size and DOS version together are unique in the list, as gtest
                           // requires of the names.
                           return std::to_string(info.param.kb) + "K_dos" +
                                  std::to_string(info.param.dos);
                         });

struct FullCase {
  int kb;
  int dos;
  // How many entries the root directory of this size holds: 112 on the double-sided diskettes, 64
  // on the others.
  int slots;
  std::vector<std::pair<int, int>> kept;  // 1-based entry ranges the reader sees
};

class FullRootDirectory : public ::testing::TestWithParam<FullCase> {};

// Fills every slot so that a directory sector left out shows as a gap of 16 entries. On a 360K
// disk the directory starts at sector 5: sectors 5 to 7 hold entries 1-48, sector 8, the ninth of
// its track, holds 49-64, and sector 9 goes on with 65.
TEST_P(FullRootDirectory, KeepsTheEntriesItsSectorNumberingReaches) {
  const FullCase c = GetParam();
  std::string dir = vxtest::makeTempDir();
  // No label is set, because it would take up one of the slots.
  ImageSpec s;
  s.kb = c.kb;
  // Counting from 1001 keeps the names equally long and within eight characters, F1001.DAT to
  // F1112.DAT.
  for (int i = 1; i <= c.slots; ++i)
    s.files.push_back({"F" + std::to_string(1000 + i) + ".DAT", "x", 0, "1985-03-05 10:30:00"});
  std::string image = vxtest::makeImage(dir, "full.img", s);
  ASSERT_FALSE(image.empty());
  MdirResult m = parseMdir(vxtest::mdirListing(image));
  // Shows that the directory is really full, and makes the indexing by entry number below valid.
  ASSERT_EQ(static_cast<int>(m.files.size()), c.slots);

  MdirResult expected;
  // Picks the reachable entries out of the full listing by their place: 360K under DOS 1 leaves 48
  // + 48 = 96 of 112.
  for (auto [from, to] : c.kept)
    for (int i = from; i <= to; ++i) expected.files.push_back(m.files[i - 1]);

  bool warning = c.dos == 1 && (c.kb == 180 || c.kb == 360);
  Reader r(configFor(dir, image, c.dos), warning ? "\"A\" Enter" : "\"A\"");
  ASSERT_TRUE(r.read());
  expectSameAsMdir(r.program, expected);
}

// Every format under both numberings. DOS 1 reaches 8 sectors a track, so
// a 9-sector diskette loses the 9th sector's 16 entries.
INSTANTIATE_TEST_SUITE_P(
    Numberings, FullRootDirectory,
    ::testing::Values(FullCase{360, 2, 112, {{1, 112}}},
                      FullCase{360, 1, 112, {{1, 48}, {65, 112}}},
                      FullCase{320, 2, 112, {{1, 112}}}, FullCase{320, 1, 112, {{1, 112}}},
                      FullCase{180, 2, 64, {{1, 64}}}, FullCase{180, 1, 64, {{1, 48}}},
                      FullCase{160, 2, 64, {{1, 64}}}, FullCase{160, 1, 64, {{1, 64}}}),
    [](const ::testing::TestParamInfo<FullCase>& info) {
      return std::to_string(info.param.kb) + "K_dos" + std::to_string(info.param.dos);
    });

TEST(DirectoryListing, ShowsEachEntryAtColumn23WithSubdirectoryNote) {
  std::string dir = vxtest::makeTempDir();
  ImageSpec s;
  s.kb = 360;
  s.label = "DEMO";
  s.files = {{"READ.ME", std::string(1030, 'r'), 0, "1985-03-05 10:30:00"},
             {"BIG.DAT", std::string(123456, 'b'), 0, "1999-12-31 23:59:00"},
             {"EMPTY", "", 0, "2000-01-01 00:00:00"}};
  std::string image = vxtest::makeImage(dir, "d.img", s);
  ASSERT_FALSE(image.empty());
  // Made after the image is complete, so GAMES comes behind the label and the three files, as
  // entries[4].
  ASSERT_EQ(vxtest::runCommand("mmd -i " + vxtest::shellQuote(image) + " ::GAMES"), 0);

  Reader r(configFor(dir, image, 2), "\"A\"");
  ASSERT_TRUE(r.read());
  // The test sets no time for the label or for GAMES, so their dates are taken from the reader;
  // what is checked for these two rows is the layout.
  const std::string& label_date = r.program.entries[0].date;
  const std::string& dir_date = r.program.entries[4].date;
  // Name at column 23, date at 41 and size, seven wide, at 51 to 57. Padding to 80 also checks
  // that nothing else stands in the row.
  auto at23 = [](const std::string& name, const std::string& date, const std::string& size) {
    return pad(std::string(22, ' ') + name + "      " + date + "  " + size, 80);
  };
  EXPECT_EQ(r.row(1), at23("DEMO    .   ", label_date, "      0"));
  EXPECT_EQ(r.row(2), at23("READ    .ME ", "03/05/85", "  1,030"));
  EXPECT_EQ(r.row(3), at23("BIG     .DAT", "12/31/99", "123,456"));
  EXPECT_EQ(r.row(4), at23("EMPTY   .   ", "01/01/00", "      0"));
  EXPECT_EQ(r.row(5), at23("GAMES   .   ", dir_date, "      0"));
  EXPECT_EQ(r.row(6), pad(std::string(24, ' ') +
                                       "-subdirectory name.  Subdirectory not read.",
                                   80));
  EXPECT_EQ(r.row(7), std::string(80, ' '));
  // The screen shows "GAMES   .   " with a dot, but the entry keeps the name without one: the
  // reader prints the listed form first and then replaces it with the record form.
  EXPECT_EQ(r.program.entries[4].name, "GAMES       ");
  EXPECT_EQ(r.program.entries[4].category, "Subdir. ");
  EXPECT_EQ(r.program.entries[0].name, "DEMO        ");
  EXPECT_EQ(r.program.entries[1].category, "");
}

TEST(DirectoryListing, NineSectorDiskUnderDos1ShowsTheWarningAndWaits) {
  std::string dir = vxtest::makeTempDir();
  std::string image = vxtest::makeImage(dir, "d.img", 360, "",
                                        {{"A.TXT", "a", 0, "1985-03-05 10:30:00"}});
  ASSERT_FALSE(image.empty());
  Reader r(configFor(dir, image, 1), "\"A\"");  // no key for the warning
  EXPECT_FALSE(r.read());
  // The directory had already been read when the warning asked for a key, which is why the listing
  // above the warning can still be checked.
  EXPECT_TRUE(r.script_ran_out);
  EXPECT_EQ(r.row(1, 23, 57), "A       .TXT      03/05/85        1");
  EXPECT_EQ(r.row(2), std::string(80, ' '));
  EXPECT_EQ(r.row(3, 1, 53), "Warning: You are reading a 9-sector disk under DOS 1.");
  EXPECT_EQ(r.row(4, 1, 64), "File directory entries 49-64 cannot be read.  See documentation.");
  EXPECT_EQ(r.row(5, 20, 41), "press \x11\xc4\xc4\xd9 to continue");
  EXPECT_EQ(r.row(5, 1, 19), std::string(19, ' '));
}

TEST(DriveQuestion, AsksAgainForKeysOutsideAToMAndTakesEnterAsA) {
  std::string dir = vxtest::makeTempDir();
  std::string image = vxtest::makeImage(dir, "d.img", 160, "", {{"A.TXT", "a", 0, ""}});
  ASSERT_FALSE(image.empty());
  {
    // The drive letters end at M, so N is the first letter refused.
    Reader r(configFor(dir, image, 2), "\"N\"");
    EXPECT_FALSE(r.read());
    EXPECT_TRUE(r.script_ran_out);  // asked again after N
    EXPECT_EQ(r.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
    EXPECT_EQ(r.row(14, 29, 48), "Press  Esc  to quit.");
  }
  {
    // Z and ? are refused one after the other; the empty answer of Enter then counts as the first
    // letter, A.
    Reader r(configFor(dir, image, 2), "\"Z\" \"?\" Enter");
    EXPECT_TRUE(r.read());
    EXPECT_EQ(r.program.drive_letter, 'A');
    EXPECT_EQ(r.program.entry_count(), 1);
  }
  {
    Reader r(configFor(dir, image, 2), "Esc");
    EXPECT_FALSE(r.read());
    // Here false comes from the reader itself: Esc ends the question without asking for another
    // key.
    EXPECT_FALSE(r.script_ran_out);
  }
}

struct ErrorCase {
  const char* what;
  char drive;
  const char* first_line;
  const char* host_line;  // the host's reason two rows below, "" for none
};

class ReadErrors : public ::testing::TestWithParam<ErrorCase> {};

// Reads each failing drive twice, since the message and the state after it cannot be seen in one
// run: first the script ends at the message, then an Enter takes the reader on to the next
// question.
TEST_P(ReadErrors, ShowTheStatusAndTakeNoEntries) {
  const ErrorCase c = GetParam();
  std::string dir = vxtest::makeTempDir();
  std::string image = vxtest::makeImage(dir, "d.img", 360, "DEMO",
                                        {{"A.TXT", "a", 0, "1985-03-05 10:30:00"}});
  ASSERT_FALSE(image.empty());
  // Seven sectors: the FAT and the first directory sectors are there, the
  // rest of the directory is not.
  std::string truncated = dir + "/short.img";
  // 3584 bytes are sectors 0 to 6. The directory starts at sector 5, so its first two sectors are
  // read and listed before sector 7 fails; those entries must be dropped again.
  ASSERT_EQ(vxtest::runCommand("head -c 3584 " + vxtest::shellQuote(image) + " > " +
                               vxtest::shellQuote(truncated)),
            0);
  vx::MachineConfig config = configFor(dir, truncated, 2);
  std::string keys = std::string("\"") + c.drive + "\"";
  {
    Reader r(config, keys);
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.row(12, 15, 80), pad(std::string("Error reading drive ") + c.drive +
                                                  ":  " + c.first_line,
                                              66));
    // One status bit gives one line. The blank row shows that no second status text was printed
    // before the host's line in row 14.
    EXPECT_EQ(r.row(13, 1, 80), pad("", 80));
    EXPECT_EQ(r.row(14, 15, 80), pad(c.host_line, 66));
    EXPECT_EQ(r.row(25, 29, 50), "press \x11\xc4\xc4\xd9 to continue");
  }
  {
    // After the message: the drive question again, nothing kept.
    Reader r(config, keys + " Enter");
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
    // In the truncated case entries had already been collected, so these zeros show that the
    // reader cleared them and did not merely start out empty.
    EXPECT_EQ(r.program.entry_count(), 0);
    EXPECT_EQ(r.program.disk_format, 0);
    EXPECT_EQ(r.program.volume_index, 0);
  }
}

// The two ways to fail: the very first read, of sector 1, or a later one in the middle of the
// directory.
INSTANTIATE_TEST_SUITE_P(Statuses, ReadErrors,
                         ::testing::Values(ErrorCase{"unmapped", 'B', "Drive did not respond",
                                                     "volarix.cfg maps nothing to B:"},
                                           ErrorCase{"truncated", 'A', "Sector not found", ""}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.what);
                         });

// A drive that does not answer shows what the host says of it under the
// status lines: a mistyped image path in volarix.cfg, a folder read as a
// diskette (C:, the current drive).
TEST(DriveNotReady, TheHostPathAndReasonAreShown) {
  std::string dir = vxtest::makeTempDir();
  vx::MachineConfig c = configFor(dir, dir + "/disks/GAMES.IMG", 2);
  // The path has 16 + 60 + 10 = 86 characters and the reason adds 27, which makes 113. A row takes
  // 79, so the last 76 are kept behind "..."; more than 66 characters do not fit from column 15,
  // so the line starts in column 1.
  c.drives['D'] = "/no-such-folder/" + std::string(60, 'x') + "/GAMES.IMG";
  struct Case {
    const char* drive;
    int col;
    std::string line;
  } cases[] = {
      {"A", dir.size() + 42 <= 66 ? 15 : 1, dir + "/disks/GAMES.IMG: No such file or directory"},
      {"C", dir.size() + 31 <= 66 ? 15 : 1, dir + " is a folder, not a diskette"},
      // Too long for a row: its end, with the file name, is kept.
      {"D", 1, "..." + std::string(c.drives['D'] + ": No such file or directory").substr(
                           c.drives['D'].size() + 27 - 76)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.drive);
    Reader r(c, std::string("\"") + k.drive + "\"");
    EXPECT_FALSE(r.read());
    EXPECT_EQ(r.row(12, 15, 80), pad(std::string("Error reading drive ") + k.drive +
                                         ":  Drive did not respond",
                                     66));
    // The end column is worked out from the length of the text, so the comparison covers the whole
    // line and not just its beginning.
    EXPECT_EQ(r.row(14, k.col, k.col + static_cast<int>(k.line.size()) - 1), k.line);
    r.pc.discardScript();
  }
}

// A disk of a format not known (a media byte outside FC-FF, here also a
// file of random bytes) is reported with its media byte and nothing of it is
// taken: the drive question comes again.
TEST(MediaByte, AnUnknownMediaByteIsReportedAndNothingIsRead) {
  std::string dir = vxtest::makeTempDir();
  std::string image = vxtest::makeImage(dir, "d.img", 360, "DEMO",
                                        {{"A.TXT", "a", 0, "1985-03-05 10:30:00"}});
  ASSERT_FALSE(image.empty());
  const std::string random = dir + "/random.img";
  // 368640 bytes are a full 360K, so sector 1 can be read and the refusal comes from the contents,
  // not from a read error.
  ASSERT_EQ(vxtest::runCommand("head -c 368640 /dev/urandom > " + vxtest::shellQuote(random)), 0);
  struct Case {
    std::string path;
    // The shell's printf turns the octal into one byte: 102 is 64 + 2 = 66, or 42h, and 360 is
    // F0h.
    const char* byte;  // written at the start of sector 1 (octal for printf)
    const char* shown;
  } cases[] = {{image, "\\102", "42"}, {random, "\\360", "F0"}, {random, "\\000", "00"}};
  for (const auto& c : cases) {
    // The two versions refuse by different roads. DOS 1 gives up at the media byte; DOS 2 goes on
    // to the boot sector, which in the changed image no longer agrees with the 42h of the FAT.
    for (int dos : {1, 2}) {
      SCOPED_TRACE(std::string(c.shown) + " DOS " + std::to_string(dos));
      // Offset 512 is the first byte of sector 1, where the reader looks for the media byte.
      // conv=notrunc is needed, as dd would otherwise cut the file off behind the byte it writes.
      ASSERT_EQ(vxtest::runCommand(std::string("printf '") + c.byte + "' | dd of=" +
                                   vxtest::shellQuote(c.path) +
                                   " bs=1 seek=512 conv=notrunc 2>/dev/null"),
                0);
      {
        Reader r(configFor(dir, c.path, dos), "\"A\"");
        EXPECT_FALSE(r.read());
        EXPECT_TRUE(r.script_ran_out);
        EXPECT_EQ(r.row(12, 15, 80),
                  pad(std::string("Error reading drive A:  Disk format not known (media byte ") +
                          c.shown + "h)",
                      66));
        EXPECT_EQ(r.row(14, 15, 46), "Nothing was read from this disk.");
        EXPECT_EQ(r.row(25, 29, 50), "press \x11\xc4\xc4\xd9 to continue");
      }
      // Run again with an Enter for the message, to see that the drive question returns and that
      // nothing was kept.
      Reader r(configFor(dir, c.path, dos), "\"A\" Enter");
      EXPECT_FALSE(r.read());
      EXPECT_TRUE(r.script_ran_out);
      EXPECT_EQ(r.row(12, 15, 63), "Which drive (A,B,etc.) has the disk to be read?  ");
      EXPECT_EQ(r.program.disk_format, 0);
      EXPECT_EQ(r.program.entry_count(), 0);
      EXPECT_EQ(r.program.volume_index, 0);
    }
  }
}

TEST(OversizedEntry, ASizeOfSevenDigitsIsShownWholeAndNothingBreaks) {
  std::string dir = vxtest::makeTempDir();
  // Without a label A.TXT has the first slot. Its size field is at 5 x 512 + 28 = 2588 and holds
  // the low byte first, so the bytes written below are 87, D6, 12 and 00.
  std::string image = vxtest::makeImage(dir, "d.img", 360, "",
                                        {{"A.TXT", "a", 0, "1985-03-05 10:30:00"}});
  ASSERT_FALSE(image.empty());
  // Directory entry 1 (sector 5) claims 1,234,567 bytes: 0x0012D687.
  ASSERT_EQ(vxtest::runCommand("printf '\\207\\326\\022\\000' | dd of=" +
                               vxtest::shellQuote(image) +
                               " bs=1 seek=$((5*512+28)) conv=notrunc 2>/dev/null"),
            0);
  Reader r(configFor(dir, image, 2), "\"A\"");
  ASSERT_TRUE(r.read());
  ASSERT_EQ(r.program.entry_count(), 1);
  EXPECT_EQ(r.program.entries[0].size, 1234567);
  // The size still starts at column 51 but is nine characters long, so it ends at 59, two columns
  // past the usual 57.
  EXPECT_EQ(r.row(1, 23, 59), "A       .TXT      03/05/85  1,234,567");
}

}  // namespace
