// The later diskettes (720K, 1.2M, 1.44M, 2.88M and other FAT12 sizes),
// whose layout is in the boot sector: images made by mformat and mkfs.fat go
// through the whole add road, and the record file and disk index must be
// what the image's own boot sector, its root directory and mdir say.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_rules.h"
#include "platform/drives.h"
#include "read/disk_read_program.h"
#include "read/read_fixture.h"
#include "support/test_support.h"

namespace {

using vxtest::ReadFixture;

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";
const std::string kEnd = std::string("\\\x1a") + std::string(78, ' ') + "\r\n";

std::string q(const std::string& s) { return vxtest::shellQuote(s); }

std::string rec(const std::string& file, const std::string& disk, const std::string& category,
                const std::string& date, const std::string& size) {
  return vx::padRight(file, 12) + vx::padRight(disk, 8) + vx::padRight(category, 10) +
         std::string(36, ' ') + vx::padRight(date, 8) + vx::padRight(size, 6) + "\r\n";
}
std::string num5(int n) {
  std::string s = " " + std::to_string(n);
  return std::string(5 - s.size(), ' ') + s;
}

// ---- What the image itself says, decoded here from the FAT layout ----------

int le16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

struct Layout {
  int spc = 0, reserved = 0, fats = 0, root_entries = 0, total = 0, fat_sectors = 0;
  int rootStart() const { return reserved + fats * fat_sectors; }
};

Layout layoutOf(const std::string& image) {
  std::string b = vxtest::readHostFile(image);
  Layout l;
  l.spc = static_cast<uint8_t>(b[13]);
  l.reserved = le16(b, 14);
  l.fats = static_cast<uint8_t>(b[16]);
  l.root_entries = le16(b, 17);
  l.total = le16(b, 19);
  l.fat_sectors = le16(b, 22);
  return l;
}

// The format texts written out by hand, by number of sectors.
std::string expectedFormat(int total_sectors) {
  switch (total_sectors) {
    case 1440: return " Double-Sided 720K  ";
    case 2400: return " Double-Sided 1.2M  ";
    case 2880: return " Double-Sided 1.44M ";
    case 5760: return " Double-Sided 2.88M ";
  }
  return "?";
}

// MM/DD/YY of the root entry at `index` (the date word at offset 24).
std::string rootEntryDate(const std::string& image, int index) {
  std::string b = vxtest::readHostFile(image);
  Layout l = layoutOf(image);
  size_t at = static_cast<size_t>(l.rootStart()) * 512 + static_cast<size_t>(index) * 32;
  int d = le16(b, at + 24);
  auto two = [](int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); };
  return two((d >> 5) & 15) + "/" + two(d & 31) + "/" + two((80 + (d >> 9)) % 100);
}

struct Listed {
  std::string name;  // "NAME    .EXT", or the 11-character form of a folder
  std::string date;
  long long size = 0;
  bool dir = false;
};

struct Mdir {
  std::vector<Listed> files;
  long long free_bytes = -1;
};

Mdir mdir(const std::string& image) {
  Mdir out;
  std::istringstream in(vxtest::mdirListing(image));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("bytes free") != std::string::npos) {
      std::string d;
      for (char c : line)
        if (c >= '0' && c <= '9') d += c;
      out.free_bytes = std::stoll(d);
      continue;
    }
    if (line.size() < 33 || line[0] == ' ' || line.rfind("Directory", 0) == 0) continue;
    Listed f;
    std::string base = line.substr(0, 8), ext = line.substr(9, 3);
    for (char& c : base) c = static_cast<char>(toupper(c));
    for (char& c : ext) c = static_cast<char>(toupper(c));
    std::istringstream rest(line.substr(12));
    std::string size, date;
    rest >> size >> date;
    if (date.size() != 10) continue;
    f.dir = size == "<DIR>";
    f.name = f.dir ? vx::padRight(base, 8) + vx::padRight(ext, 3) + " "
                   : vx::padRight(base, 8) + "." + vx::padRight(ext, 3);
    f.size = f.dir ? 0 : std::stoll(size);
    f.date = date.substr(5, 2) + "/" + date.substr(8, 2) + "/" + date.substr(2, 2);
    out.files.push_back(f);
  }
  return out;
}

std::string freeK(long long free_bytes) {
  return vx::numberText(vx::wholePart(static_cast<double>(free_bytes) / 1000 + 0.5));
}

// ---- Images ----------------------------------------------------------------

struct Made {
  std::string tool;  // "mformat" or "mkfs.fat"
  int kb;
  std::string label;
};

struct FileSpec {
  std::string name;
  long long size;
  std::string date;  // touch -d form
};

// A formatted image with folders and files copied in by mtools.
std::string makeLater(const std::string& dir, const std::string& name, const Made& m,
                      const std::vector<std::string>& folders,
                      const std::vector<FileSpec>& files) {
  const std::string image = dir + "/" + name;
  std::filesystem::remove(image);
  std::string cmd;
  if (m.tool == "mformat")
    cmd = "mformat -C -f " + std::to_string(m.kb) + " -i " + q(image) +
          (m.label.empty() ? "" : " -v " + q(m.label)) + " ::";
  else
    cmd = "PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C " + (m.label.empty() ? "" : "-n " + q(m.label) + " ") +
          q(image) + " " + std::to_string(m.kb);
  if (vxtest::runCommand(cmd + " >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << cmd;
    return "";
  }
  for (const std::string& f : folders)
    if (vxtest::runCommand("mmd -i " + q(image) + " " + q("::" + f)) != 0) ADD_FAILURE() << f;
  const std::string staging = dir + "/stage-" + name;
  std::filesystem::create_directories(staging);
  for (const FileSpec& f : files) {
    const std::string host = staging + "/" + f.name;
    std::string cmdf = "head -c " + std::to_string(f.size) + " /dev/zero | tr '\\0' 'v' > " +
                       q(host) + " && touch -d " + q(f.date) + " " + q(host) + " && mcopy -m -i " +
                       q(image) + " " + q(host) + " " + q("::" + f.name);
    if (vxtest::runCommand(cmdf) != 0) ADD_FAILURE() << cmdf;
  }
  std::filesystem::remove_all(staging);
  return image;
}

class LaterFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    setenv("SOURCE_DATE_EPOCH", "479000000", 1);  // labels and folders: 03/06/85
  }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
  ReadFixture f;
};

// Read drive A and add it under the proposed name, into a new catalogue.
const std::string kAddNew = ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc";

struct AddCase {
  Made made;
  std::string disk_name;  // what the naming prompt proposes, or is typed
  bool big_file;          // a file over 999,999 bytes (its size field stays blank)
};

class AddRoad : public LaterFormats, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddRoad, RecordsAndIndexAreWhatTheBootSectorAndMdirSay) {
  const AddCase c = GetParam();
  std::vector<FileSpec> files = {{"README.TXT", 1030, "1991-05-04 12:00:00"},
                                 {"SETUP.EXE", 40000, "1999-12-31 23:59:00"},
                                 {"EMPTY", 0, "2000-01-01 00:00:00"}};
  if (c.big_file) files.push_back({"HUGE.DAT", 1100000, "1994-07-08 09:10:00"});
  const std::string image = makeLater(f.dir, "later.img", c.made, {"DOCS"}, files);
  ASSERT_FALSE(image.empty());
  const Layout l = layoutOf(image);
  const Mdir m = mdir(image);
  ASSERT_EQ(m.files.size(), files.size() + 1) << vxtest::mdirListing(image);

  f.mapDrive('A', image);
  const std::string naming = c.made.label.empty() ? "\"" + c.disk_name + "\" Enter" : "Enter";
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" " + naming + " Enter \"Y\" Esc");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");

  // Entries in name order after the volume entry; sizes as stored.
  std::vector<Listed> sorted = m.files;
  std::sort(sorted.begin(), sorted.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  std::string expected;
  const std::string disk = c.disk_name;
  expected += rec(vx::padRight(disk, 12), disk, "Vol. Name ",
                  c.made.label.empty() ? "" : rootEntryDate(image, 0),
                  c.made.label.empty() ? "" : "     0");
  for (const Listed& e : sorted) {
    std::string size = e.size > 999999 ? "" : vx::alignRight(std::to_string(e.size), 6);
    expected += rec(e.name, disk, e.dir ? "Subdir. " : "", e.date, size);
  }
  expected += kEnd;
  EXPECT_EQ(f.file(kDta), expected);

  const int records = static_cast<int>(sorted.size()) + 1;
  std::string free10 = "    " + freeK(m.free_bytes) + "K free";
  free10 = free10.substr(free10.size() - 10);
  EXPECT_EQ(f.file(kDt2), "1\r\n" + std::to_string(records) + "\r\n\"" + vx::padRight(disk, 8) +
                              expectedFormat(l.total) + free10 + num5(1) + num5(records) +
                              "\"\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Images, AddRoad,
    ::testing::Values(AddCase{{"mformat", 720, "WORK720"}, "WORK720", false},
                      AddCase{{"mformat", 1200, ""}, "HD12", true},
                      AddCase{{"mformat", 1440, "SYSTEM"}, "SYSTEM", true},
                      AddCase{{"mformat", 2880, "ED"}, "ED", true},
                      AddCase{{"mkfs.fat", 1440, "MKFS144"}, "MKFS144", true},
                      AddCase{{"mkfs.fat", 720, ""}, "PLAIN", false}),
    [](const ::testing::TestParamInfo<AddCase>& info) {
      const Made& m = info.param.made;
      return (m.tool == "mformat" ? "mformat" : "mkfsfat") + std::to_string(m.kb) +
             (m.label.empty() ? "nolabel" : m.label);
    });

// A full root: 224 files on a 1.44M disk without label. The entry list holds
// all of them and the volume entry named after the disk.
TEST_F(LaterFormats, AFullRootOf224EntriesIsReadWhole) {
  const std::string image = f.dir + "/full.img";
  ASSERT_EQ(vxtest::runCommand("mformat -C -f 1440 -i " + q(image) + " ::"), 0);
  const std::string staging = f.dir + "/many";
  std::filesystem::create_directories(staging);
  std::string names;
  for (int i = 1; i <= 224; ++i) {
    std::string n = "F" + std::to_string(1000 + i) + ".DAT";
    vxtest::writeHostFile(staging + "/" + n, std::string(static_cast<size_t>(i), 'x'));
    names += " " + q(staging + "/" + n);
  }
  ASSERT_EQ(vxtest::runCommand("touch -d '1992-02-03 04:05:06'" + names + " && mcopy -m -i " +
                               q(image) + names + " ::"),
            0);
  const Mdir m = mdir(image);
  ASSERT_EQ(m.files.size(), 224u);
  // Nothing left over in the root for a 225th file.
  EXPECT_NE(vxtest::runCommand("echo x > " + q(staging + "/ONE.MORE") + " && mcopy -i " +
                               q(image) + " " + q(staging + "/ONE.MORE") + " :: 2>/dev/null"),
            0);

  f.mapDrive('A', image);
  // 224 listed lines scroll the screen; name the disk and add it.
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" \"FULL\" Enter Enter \"Y\" Esc");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  std::string expected = rec("FULL", "FULL", "Vol. Name ", "", "");
  for (int i = 1; i <= 224; ++i)
    expected += rec("F" + std::to_string(1000 + i) + "   .DAT", "FULL", "", "02/03/92",
                    vx::alignRight(std::to_string(i), 6));
  EXPECT_EQ(f.file(kDta), expected + kEnd);
  std::string free10 = "    " + freeK(m.free_bytes) + "K free";
  EXPECT_EQ(f.file(kDt2), "1\r\n225\r\n\"FULL    " + std::string(" Double-Sided 1.44M ") +
                              free10.substr(free10.size() - 10) + num5(1) + num5(225) +
                              "\"\r\n");
}

// ---- The reader alone ------------------------------------------------------

struct Reader {
  vx::ScriptedMachine pc;
  vx::DiskReadProgram program;
  bool ran_out = false;
  Reader(const vx::MachineConfig& config, const std::string& keys) : pc(config), program(pc) {
    program.dos_version = pc.dosVersion() <= 1 ? 1 : 2;
    pc.type(keys);
  }
  bool read() {
    try {
      return program.readDirectory();
    } catch (const vx::ScriptEnd&) {
      ran_out = true;
      return false;
    }
  }
  std::string row(int r, int from, int to) {
    return pc.screen().rowText(pc.screen().visiblePage(), r, from, to);
  }
};

vx::MachineConfig driveA(const std::string& dir, const std::string& image, int dos = 2) {
  vx::MachineConfig c;
  c.current_dir = dir;
  c.drives['A'] = image;
  c.dos = dos;
  return c;
}

TEST_F(LaterFormats, ClusterSizeAndEntryRoomComeFromTheBootSector) {
  struct Case {
    Made made;
    int cluster;
    int root;
  };
  for (const Case& c : {Case{{"mformat", 720, ""}, 1024, 112}, Case{{"mformat", 1200, ""}, 512, 224},
                        Case{{"mformat", 1440, ""}, 512, 224}, Case{{"mformat", 2880, ""}, 1024, 240}}) {
    SCOPED_TRACE(c.made.kb);
    const std::string image =
        makeLater(f.dir, "c.img", c.made, {}, {{"A.TXT", 1030, "1991-05-04 12:00:00"}});
    Reader r(driveA(f.dir, image), "\"A\"");
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
    EXPECT_EQ(r.program.cluster_size, c.cluster);
    EXPECT_EQ(r.program.entry_room, c.root + 1);
    EXPECT_EQ(r.program.later_format_text, expectedFormat(c.made.kb * 2));
    ASSERT_EQ(r.program.entry_count(), 1);
    // 1030 bytes fill two clusters of 512, one of 1024 (rounding as ever).
    EXPECT_EQ(r.program.bytes_used, 1024);
    // No 9-sector warning: the read ends without a key.
    EXPECT_FALSE(r.ran_out);
  }
}

// 128 sectors a cluster, the most a boot sector may give: mkfs.fat's 2.88M
// diskette of 44 clusters of 64K is read, and a file of 7000 bytes counts
// as one whole cluster (a tenth of one or more rounds up, as ever).
TEST_F(LaterFormats, ClustersOf128SectorsAreRead) {
  const std::string made = f.dir + "/k128.img";
  ASSERT_EQ(vxtest::runCommand("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat -C -F 12 -s 128 -M 0xF0 -n BIG " +
                               q(made) + " 2880 >/dev/null"),
            0);
  ASSERT_NE(vxtest::commandOutput("fsck.fat -n " + q(made)).find("0/44 clusters"),
            std::string::npos);
  const std::string host = f.dir + "/A.TXT";
  vxtest::writeHostFile(host, std::string(7000, 'a'));
  ASSERT_EQ(vxtest::runCommand("mcopy -i " + q(made) + " " + q(host) + " ::A.TXT"), 0);
  Reader r(driveA(f.dir, made), "\"A\"");
  ASSERT_TRUE(r.read()) << r.row(12, 1, 80);
  EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
  EXPECT_EQ(r.program.later_format_text, " Double-Sided 2.88M ");
  EXPECT_EQ(r.program.cluster_size, 128 * 512);
  EXPECT_EQ(r.program.bytes_used, 128 * 512);
}

TEST_F(LaterFormats, OtherFat12SizesAreNamedByTheirCapacity) {
  // 800K (80 cylinders, 10 sectors, 2 sides) and 400K single-sided.
  struct Case {
    const char* geometry;
    const char* text;
  };
  for (const Case& c : {Case{"-t 80 -h 2 -s 10", " FAT12 800K         "},
                        Case{"-t 80 -h 1 -s 10", " FAT12 400K         "}}) {
    SCOPED_TRACE(c.geometry);
    const std::string image = f.dir + "/odd.img";
    std::filesystem::remove(image);
    ASSERT_EQ(vxtest::runCommand(std::string("mformat -C ") + c.geometry + " -i " + q(image) +
                                 " -v ODD ::"),
              0);
    Reader r(driveA(f.dir, image), "\"A\"");
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
    EXPECT_EQ(r.program.later_format_text, c.text);
    EXPECT_EQ(r.program.volume_index, 1);
  }
}

// FAT12 ends at 4084 clusters: mkfs.fat's diskette of 4124 sectors of one
// sector a cluster has exactly 4084 (its data starts at sector 40) and is
// read; one sector more in the boot sector (and the image) makes 4085,
// which is no FAT12 disk, and is refused.
TEST_F(LaterFormats, TheLastFat12ClusterCountIsTakenTheNextRefused) {
  const std::string image = f.dir + "/edge.img";
  ASSERT_EQ(vxtest::runCommand("mkfs.fat -a -C -F 12 -M 0xF0 -s 1 -S 512 -f 2 -r 240 -R 1 -n EDGE " +
                               q(image) + " 2062 >/dev/null"),
            0);
  ASSERT_NE(vxtest::commandOutput("fsck.fat -n " + q(image)).find("0/4084 clusters"),
            std::string::npos);
  {
    Reader r(driveA(f.dir, image), "\"A\"");
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
    EXPECT_EQ(r.program.later_format_text, " FAT12 2062K        ");
  }
  // Total sectors 4125 (0x101D at offset 19), and the image one sector longer.
  ASSERT_EQ(vxtest::runCommand("printf '\\035\\020' | dd of=" + q(image) +
                               " bs=1 seek=19 conv=notrunc 2>/dev/null && truncate -s " +
                               std::to_string(4125 * 512) + " " + q(image)),
            0);
  Reader r(driveA(f.dir, image), "\"A\"");
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.row(12, 15, 76), "Error reading drive A:  Disk format not known (media byte F0h)");
  EXPECT_EQ(r.program.disk_format, 0);
}

// mkfs.fat makes up to four FATs; each is passed over to reach the root.
TEST_F(LaterFormats, FourFatsAreRead) {
  const std::string image = f.dir + "/four.img";
  ASSERT_EQ(vxtest::runCommand("mkfs.fat -C -F 12 -M 0xF0 -f 4 -n FOUR " + q(image) +
                               " 1440 >/dev/null"),
            0);
  Reader r(driveA(f.dir, image), "\"A\"");
  ASSERT_TRUE(r.read());
  EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
  EXPECT_EQ(r.program.later_format_text, " Double-Sided 1.44M ");
}

// The FAT must hold an entry for every cluster: one sector of it (512
// bytes) takes the first two entries and 339 clusters (341 x 1.5 = 511.5
// bytes), not 340. mkfs.fat's 342-sector diskette with one FAT sector has
// 339 clusters and is read; its 343-sector one has two FAT sectors, and
// with one in the boot sector it would need 340 entries in it: refused.
TEST_F(LaterFormats, TheFatMustHoldAnEntryForEveryCluster) {
  auto make = [&](const std::string& name, int sectors) {
    const std::string image = f.dir + "/" + name;
    EXPECT_EQ(vxtest::runCommand("truncate -s " + std::to_string(sectors * 512) + " " + q(image) +
                                 " && mkfs.fat -a -F 12 -M 0xF0 -s 1 -S 512 -f 1 -r 16 -R 1 " +
                                 q(image) + " >/dev/null"),
              0);
    EXPECT_NE(vxtest::commandOutput("fsck.fat -n " + q(image)).find("0/339 clusters"),
              std::string::npos);
    return image;
  };
  const std::string fits = make("fits.img", 342);
  {
    Reader r(driveA(f.dir, fits), "\"A\"");
    ASSERT_TRUE(r.read());
    EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
  }
  const std::string short_fat = make("short.img", 343);
  ASSERT_EQ(vxtest::runCommand("printf '\\001\\000' | dd of=" + q(short_fat) +
                               " bs=1 seek=22 conv=notrunc 2>/dev/null"),
            0);
  Reader r(driveA(f.dir, short_fat), "\"A\"");
  EXPECT_FALSE(r.read());
  EXPECT_EQ(r.row(12, 15, 76), "Error reading drive A:  Disk format not known (media byte F0h)");
  EXPECT_EQ(r.program.disk_format, 0);
}

TEST_F(LaterFormats, Dos1KnowsNoneOfThem) {
  const std::string image =
      makeLater(f.dir, "d.img", {"mformat", 1440, "NEW"}, {}, {{"A.TXT", 10, "1991-05-04 12:00:00"}});
  Reader r(driveA(f.dir, image, 1), "\"A\"");
  EXPECT_FALSE(r.read());
  EXPECT_TRUE(r.ran_out);  // at the message, waiting for Enter
  EXPECT_EQ(r.row(12, 15, 76), "Error reading drive A:  Disk format not known (media byte F0h)");
  EXPECT_EQ(r.program.disk_format, 0);
  EXPECT_EQ(r.program.entry_count(), 0);
}

// A root whose entries end inside a sector: what follows them in that
// sector is not part of the root.
TEST_F(LaterFormats, ARootEndingInsideASectorIsReadToItsLastEntry) {
  const std::string image = f.dir + "/part.img";
  ASSERT_EQ(vxtest::runCommand("mformat -C -f 1440 -i " + q(image) + " ::"), 0);
  const std::string staging = f.dir + "/part";
  std::filesystem::create_directories(staging);
  std::string names;
  for (int i = 1; i <= 215; ++i) {
    std::string n = "P" + std::to_string(1000 + i) + ".DAT";
    vxtest::writeHostFile(staging + "/" + n, "p");
    names += " " + q(staging + "/" + n);
  }
  ASSERT_EQ(vxtest::runCommand("mcopy -i " + q(image) + names + " ::"), 0);
  // 210 root entries take the same 14 sectors as 224: entries 211-215 are
  // in the last root sector, outside the root.
  ASSERT_EQ(vxtest::runCommand("printf '\\322' | dd of=" + q(image) +
                               " bs=1 seek=17 conv=notrunc 2>/dev/null"),
            0);
  Reader r(driveA(f.dir, image), "\"A\"");
  ASSERT_TRUE(r.read());
  EXPECT_EQ(r.program.disk_format, vx::kBootSectorFormat);
  ASSERT_EQ(r.program.entry_count(), 210);
  EXPECT_EQ(r.program.entries[209].name, "P1210   .DAT");
}

TEST_F(LaterFormats, LongNamePiecesAreNoFiles) {
  const std::string image = makeLater(f.dir, "l.img", {"mformat", 1440, "LFN"}, {},
                                      {{"A Long File Name.text", 5, "1991-05-04 12:00:00"},
                                       {"SHORT.TXT", 6, "1991-05-04 12:00:00"}});
  Reader r(driveA(f.dir, image), "\"A\"");
  ASSERT_TRUE(r.read());
  ASSERT_EQ(r.program.entry_count(), 3);  // the label and the two files
  Mdir m = mdir(image);
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(r.program.entries[1].name, m.files[0].name);
  EXPECT_EQ(r.program.entries[1].size, 5);
  EXPECT_EQ(r.program.entries[2].name, "SHORT   .TXT");
}

// Long-name pieces are skipped by one rule on every diskette, the 1985 ones
// (known by their media byte) as much as the later ones: a modern copy of a
// file with a long name is catalogued under its short name alone, through
// the whole add road.
TEST_F(LaterFormats, LongNamePiecesAreSkippedInEveryFormat) {
  for (int kb : {160, 180, 320, 360, 720, 1440}) {
    SCOPED_TRACE(kb);
    ReadFixture run;
    const std::string image =
        makeLater(run.dir, "lfn.img", {"mformat", kb, "LFN"}, {},
                  {{"A Long File Name.text", 5, "1991-05-04 12:00:00"},
                   {"SHORT.TXT", 6, "1991-05-04 12:00:00"},
                   {"Mixed.Txt", 7, "1992-06-07 12:00:00"}});
    ASSERT_FALSE(image.empty());
    const Mdir m = mdir(image);
    ASSERT_EQ(m.files.size(), 3u) << vxtest::mdirListing(image);
    run.mapDrive('A', image);
    run.run(kAddNew);
    EXPECT_EQ(run.machine->keysLeft(), 0u);
    std::vector<Listed> sorted = m.files;
    std::sort(sorted.begin(), sorted.end(),
              [](const Listed& a, const Listed& b) { return a.name < b.name; });
    std::string expected = rec("LFN", "LFN", "Vol. Name ", rootEntryDate(image, 0), "     0");
    for (const Listed& e : sorted)
      expected += rec(e.name, "LFN", "", e.date, vx::alignRight(std::to_string(e.size), 6));
    EXPECT_EQ(run.file(kDta), expected + kEnd);
  }
}

// Damaged boot sectors: the disk is not known, nothing is read from it, and
// the drive's own file functions refuse it too.
TEST_F(LaterFormats, DamagedBootSectorsAreRefused) {
  struct Case {
    const char* what;
    long offset;   // byte to patch, or -1 for a cut-off image
    int value;
  };
  const Case cases[] = {
      {"zero sectors per cluster", 13, 0},
      {"three sectors per cluster", 13, 3},
      {"FAT count 0", 16, 0},
      {"FAT count 5", 16, 5},
      {"root past the end", 18, 0xFF},  // 65,280+ root entries
      {"no reserved sector", 14, 0},
      {"sectors of 256 bytes", 12, 1},
      {"media byte not the FAT's", 21, 0xF8},
      {"image cut off", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = makeLater(f.dir, "bad.img", {"mformat", 1440, "BAD"}, {},
                                        {{"A.TXT", 10, "1991-05-04 12:00:00"}});
    if (c.offset < 0) {
      ASSERT_EQ(vxtest::runCommand("truncate -s 737280 " + q(image)), 0);
    } else {
      char patch[64];
      snprintf(patch, sizeof patch, "printf '\\%03o'", c.value);
      ASSERT_EQ(vxtest::runCommand(std::string(patch) + " | dd of=" + q(image) + " bs=1 seek=" +
                                   std::to_string(c.offset) + " conv=notrunc 2>/dev/null"),
                0);
    }
    // Not known: said so, then the drive question again (Esc ends it).
    Reader r(driveA(f.dir, image), "\"A\"");
    EXPECT_FALSE(r.read());
    EXPECT_TRUE(r.ran_out);
    EXPECT_EQ(r.row(12, 15, 76), "Error reading drive A:  Disk format not known (media byte F0h)");
    EXPECT_EQ(r.program.disk_format, 0);
    EXPECT_EQ(r.program.entry_count(), 0);
    vx::FreeSpace fs;
    if (c.offset >= 0) {
      EXPECT_FALSE(r.pc.freeSpace(1, fs));
      EXPECT_FALSE(r.pc.files().exists("A:A.TXT"));
    }
    EXPECT_FALSE(r.pc.files().writeAll("A:NEW.TXT", "x"));
  }
}

// Option 3 writes the disk's list onto a 1.44M diskette: mdir, mtype and
// fsck.fat find it sound.
TEST_F(LaterFormats, OneDiskListIsWrittenSoundlyOntoA144Disk) {
  const std::string image = makeLater(f.dir, "one.img", {"mformat", 1440, "LISTME"}, {"SUB"},
                                      {{"README.TXT", 1030, "1991-05-04 12:00:00"},
                                       {"HUGE.DAT", 1100000, "1994-07-08 09:10:00"}});
  ASSERT_FALSE(image.empty());
  f.mapDrive('A', image);
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc" +
        " \"3\" \"LISTME\" Enter \"1\" \"A\"");
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  const std::string list = vxtest::mtypeFile(image, "VX7");
  // Lines: rule, DISK:, the volume description, rule, header, dashes, 4 entries.
  ASSERT_EQ(list.size(), 10u * 81);
  const std::string index_text = f.file(kDt2).substr(f.file(kDt2).find('"') + 1, 38);
  EXPECT_EQ(index_text.substr(8, 20), " Double-Sided 1.44M ");
  EXPECT_EQ(list.substr(81, 81), vx::padRight("DISK:  " + index_text + "   03-05-1985   10:30:00", 79) +
                                     "\r\n");
  EXPECT_EQ(list.substr(7 * 81, 81),
            vx::padRight("HUGE    .DAT          07/08/94", 79) + "\r\n");
  EXPECT_EQ(list.substr(8 * 81, 81),
            vx::padRight("README  .TXT    1030  05/04/91", 79) + "\r\n");
  EXPECT_NE(vxtest::mdirListing(image).find("VX7"), std::string::npos);
  EXPECT_EQ(vxtest::mtypeFile(image, "README.TXT"), std::string(1030, 'v'));
  std::string report;
  EXPECT_TRUE(vxtest::fsckClean(image, &report)) << report;
}

}  // namespace
