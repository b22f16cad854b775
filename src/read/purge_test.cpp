// The purge of deleted records: the record file compacted in place, the
// record numbers of every disk counted anew and the index in name order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/catalogue_builder.h"
#include "read/read_fixture.h"

using vxtest::CatalogueBuilder;
using vxtest::CatFile;
using vxtest::ReadFixture;

namespace {

const std::string kDeleted = vxtest::kDeletedRecord;

std::string joined(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out;
}

vx::DiskIndex indexOf(const std::string& dt2) {
  vx::DiskIndex index;
  std::string problem;
  EXPECT_TRUE(vx::parseDiskIndex(dt2, index, problem)) << problem;
  return index;
}

// Every live record of a disk in the index lies inside its range, and the
// index is in name order.
void expectRangesHold(const std::string& dta, const vx::DiskIndex& index) {
  for (size_t i = 1; i < index.disks.size(); ++i)
    EXPECT_LT(index.disks[i - 1].text, index.disks[i].text);
  for (int n = 1; n <= index.record_count; ++n) {
    vx::CatalogueRecord r = vx::CatalogueRecord::parse(dta.substr((n - 1) * 82, 82));
    EXPECT_FALSE(r.deletedForRead()) << "record " << n;
    for (const vx::DiskEntry& d : index.disks) {
      if (d.name() != r.disk_name) continue;
      EXPECT_LE(d.first, n) << d.name();
      EXPECT_GE(d.last, n) << d.name();
    }
  }
}

TEST(Purge, CatalogueWithoutDeletedRecordsKeepsItsRecords) {
  ReadFixture f;
  CatalogueBuilder cat;
  cat.addDisk("ZED", {{"Z1.TXT      "}, {"Z2.TXT      "}});
  cat.addDisk("ABLE", {{"A1.TXT      "}});
  cat.writeTo(f.dir);
  f.run(ReadFixture::kStart + " \"8\"");

  EXPECT_EQ(f.file("VX7-FILE.DTA"), cat.dta() + vxtest::kPurgeEndMarker);
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            "2\r\n5\r\n\"" + CatalogueBuilder::diskText("ABLE") + "    4    5\"\r\n\"" +
                CatalogueBuilder::diskText("ZED") + "    1    3\"\r\n");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
}

TEST(Purge, DropsDeletedRecordsAndRecountsRanges) {
  ReadFixture f;
  CatalogueBuilder cat;
  cat.addDisk("AA", {{"A1.TXT      "}, {"A2.TXT      "}, {"A3.TXT      "}});  // 1-4
  cat.addDisk("BB", {{"B1.TXT      "}, {"B2.TXT      "}});                    // 5-7
  cat.addDisk("CC", {{"C1.TXT      "}});                                      // 8-9
  cat.append("AA", {"A4.TXT      ", "Text", "appended by an update"});          // 10
  cat.append("GHOST", {"G.TXT       "});                                      // 11
  cat.append("zzzzzzzz", {"Z.TXT       "});                                   // 12
  cat.append("BB", {"B3.TXT      "});                                         // 13
  const std::vector<std::string> old = cat.records;
  cat.records[5] = kDeleted;
  cat.records[7] = kDeleted;
  cat.records[8] = kDeleted;
  // Index in the order added, with the ranges the updates left.
  cat.disks = {cat.disks[1], cat.disks[2], cat.disks[0]};
  cat.disks[0].last = 13;
  cat.disks[2].last = 10;
  cat.writeTo(f.dir);
  const std::string before = cat.dta();

  f.run(ReadFixture::kStart + " \"8\"");

  const std::string dta = f.file("VX7-FILE.DTA");
  const std::string expected =
      joined({old[0], old[1], old[2], old[3], old[4], old[6], old[9], old[10], old[12]}) +
      vxtest::kAddEndMarker + vxtest::kPurgeEndMarker +
      before.substr(11 * 82);  // the file keeps its length
  EXPECT_EQ(dta, expected);
  EXPECT_EQ(f.file("VX7-FILE.DT2"),
            "3\r\n9\r\n\"" + CatalogueBuilder::diskText("AA") + "    1    7\"\r\n\"" +
                CatalogueBuilder::diskText("BB") + "    5    9\"\r\n\"" +
                CatalogueBuilder::diskText("CC") + " 9999    0\"\r\n");
  expectRangesHold(dta, indexOf(f.file("VX7-FILE.DT2")));

  // A second purge has nothing to drop: the records stay as they are.
  f.run(ReadFixture::kStart + " \"8\"");
  const std::string again = f.file("VX7-FILE.DTA");
  EXPECT_EQ(again.substr(0, 10 * 82), dta.substr(0, 10 * 82));
  EXPECT_EQ(again.substr(10 * 82, 82), vxtest::kPurgeEndMarker);
  EXPECT_EQ(indexOf(f.file("VX7-FILE.DT2")).record_count, 9);
}

// A blank disk name is a name too: the end marker after the last record,
// whose disk name field is blank, is carried along but belongs to no disk,
// and a marker that was marked deleted costs no record.
TEST(Purge, EndMarkerBelongsToNoDisk) {
  struct Case {
    std::string marker, after;
  };
  for (const Case& c : std::vector<Case>{{vxtest::kAddEndMarker, vxtest::kAddEndMarker},
                                         {kDeleted, ""}}) {
    ReadFixture f;
    CatalogueBuilder cat;
    cat.addDisk("", {{"A.TXT       "}});
    cat.writeTo(f.dir);
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", joined(cat.records) + c.marker);
    f.run(ReadFixture::kStart + " \"8\"");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), joined(cat.records) + c.after + vxtest::kPurgeEndMarker);
    EXPECT_EQ(f.file("VX7-FILE.DT2"),
              "1\r\n2\r\n\"" + CatalogueBuilder::diskText("") + "    1    2\"\r\n");
  }
}

// The index counts 6 records (volume entry and 5 files); a file that lacks
// any of them, even in part, is not compacted.
TEST(Purge, RecordFileShorterThanIndexIsLeftAlone) {
  CatalogueBuilder cat;
  cat.addDisk("AA", vxtest::numberedFiles(5));
  for (size_t length : {size_t{3 * 82}, size_t{3 * 82 + 40}, size_t{6 * 82 - 1}}) {
    SCOPED_TRACE(length);
    ReadFixture f;
    cat.writeTo(f.dir);
    const std::string short_file = joined(cat.records).substr(0, length);
    vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", short_file);
    f.run(ReadFixture::kStart + " \"8\"");
    const std::string whole = std::to_string(length / 82);
    EXPECT_NE(f.machine->visibleText().find("The catalog file is cut short: it holds " + whole +
                                            " whole records, its index counts 6."),
              std::string::npos);
    EXPECT_EQ(f.row(9, 10, 28), "Nothing was purged.");
    EXPECT_EQ(f.file("VX7-FILE.DTA"), short_file);
    EXPECT_EQ(f.file("VX7-FILE.DT2"), cat.dt2());
  }
  // Whole records and no end marker: compacted, the marker written after them.
  ReadFixture f;
  cat.writeTo(f.dir);
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DTA", joined(cat.records));
  f.run(ReadFixture::kStart + " \"8\"");
  EXPECT_EQ(f.file("VX7-FILE.DTA"), joined(cat.records) + vxtest::kPurgeEndMarker);
}

TEST(Purge, EscAtTheDataDiskPromptChangesNothing) {
  ReadFixture f;
  CatalogueBuilder cat;
  cat.addDisk("AA", {{"A.TXT       "}});
  vxtest::writeHostFile(f.dir + "/VX7-FILE.DT2", cat.dt2());
  f.run(ReadFixture::kStart + " \"8\" Esc");
  EXPECT_EQ(f.row(18, 21, 40), "   Select an option.");
  EXPECT_FALSE(vxtest::hostFileExists(f.dir + "/VX7-FILE.DTA"));
  EXPECT_EQ(f.file("VX7-FILE.DT2"), cat.dt2());
}

// The road of a real box of diskettes: two disks read and added, files on
// the first deleted, added and changed with mtools, the disk updated, and
// then the purge: only live records remain, each inside its disk's range.
TEST(Purge, AfterAnUpdateOfARealDiskette) {
  ReadFixture f;
  const std::string date = "1985-03-05 10:30:00";
  const std::string a = vxtest::makeImage(
      f.dir, "a.img", 360, "ONE",
      {{"A.TXT", "aaa", 0, date}, {"B.TXT", "bb", 0, date}, {"C.TXT", "ccccc", 0, date}});
  const std::string b = vxtest::makeImage(f.dir, "b.img", 180, "TWO",
                                          {{"X.COM", "xx", 0, date}, {"Y.COM", "y", 0, date}});
  ASSERT_FALSE(a.empty() || b.empty());
  f.mapDrive('A', a);
  f.mapDrive('B', b);
  f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" \"ONE\" Enter Enter \"Y\" \"B\" \"TWO\" Enter \"Y\" Esc");
  ASSERT_EQ(indexOf(f.file("VX7-FILE.DT2")).record_count, 7);

  const std::string img = " -i " + vxtest::shellQuote(a) + " ";
  const std::string host = f.dir + "/new.txt";
  vxtest::writeHostFile(host, "changed");
  ASSERT_EQ(vxtest::runCommand("mdel" + img + "::A.TXT"), 0);
  ASSERT_EQ(vxtest::runCommand("mcopy -o" + img + vxtest::shellQuote(host) + " ::C.TXT"), 0);
  ASSERT_EQ(vxtest::runCommand("mcopy" + img + vxtest::shellQuote(host) + " ::D.TXT"), 0);
  f.run(ReadFixture::kStart + " \"1\" \"A\" \"ONE\" Enter \"2\" Enter Esc");
  ASSERT_EQ(indexOf(f.file("VX7-FILE.DT2")).record_count, 8);

  f.run(ReadFixture::kStart + " \"8\"");
  const std::string dta = f.file("VX7-FILE.DTA");
  const vx::DiskIndex index = indexOf(f.file("VX7-FILE.DT2"));
  ASSERT_EQ(index.record_count, 7);
  expectRangesHold(dta, index);
  std::vector<std::string> live;
  for (int n = 1; n <= index.record_count; ++n) {
    vx::CatalogueRecord r = vx::CatalogueRecord::parse(dta.substr((n - 1) * 82, 82));
    live.push_back(r.disk_name + r.file_name + r.size);
  }
  EXPECT_EQ(live, (std::vector<std::string>{
                      "ONE     ONE              0", "ONE     B       .TXT     2",
                      "ONE     C       .TXT     7", "TWO     TWO              0",
                      "TWO     X       .COM     2", "TWO     Y       .COM     1",
                      "ONE     D       .TXT     7"}));
  EXPECT_EQ(index.disks[0].first, 1);
  EXPECT_EQ(index.disks[0].last, 7);
  EXPECT_EQ(index.disks[1].first, 4);
  EXPECT_EQ(index.disks[1].last, 6);
  EXPECT_EQ(dta.substr(7 * 82, 82), vxtest::kAddEndMarker);
  EXPECT_EQ(dta.substr(8 * 82, 82), vxtest::kPurgeEndMarker);

  // The listing of the first disk shows exactly its four live records.
  f.run(ReadFixture::kStart + " \"5\" \"ONE\" Enter");
  EXPECT_EQ(f.row(3, 1, 12), "ONE         ");
  EXPECT_EQ(f.row(6, 1, 12), "D       .TXT");
  EXPECT_EQ(f.row(7), std::string(80, ' '));
}

// Forty disks, listed and filed in falling name order, every third one
// deleted whole and one with a second run of records further on: every
// live disk is found again by the probes and given its new range.
TEST(Purge, ManyDisksAreEachFoundAndRecounted) {
  ReadFixture f;
  CatalogueBuilder cat;
  auto name = [](int i) { return std::string(i < 10 ? "D0" : "D") + std::to_string(i); };
  for (int i = 40; i >= 1; --i) cat.addDisk(name(i), {{"F1.TXT      "}, {"F2.TXT      "}});
  cat.append(name(38), {"LATER.TXT   "});  // record 121
  for (int i = 40; i >= 1; --i) {
    if (i % 3 != 0) continue;
    const int at = (40 - i) * 3;  // the disk's first record, counted from 0
    for (int r = at; r < at + 3; ++r) cat.records[static_cast<size_t>(r)] = kDeleted;
  }
  cat.writeTo(f.dir);
  f.run(ReadFixture::kStart + " \"8\"");

  // 27 disks are left of 3 records each, in the order they were filed;
  // D38 also has record 82, the one appended.
  std::string expected = "40\r\n82\r\n";
  for (int i = 1; i <= 40; ++i) {
    int before = 0;  // live disks filed before this one
    for (int j = 40; j > i; --j) before += j % 3 != 0;
    const int first = i % 3 == 0 ? 9999 : before * 3 + 1;
    const int last = i % 3 == 0 ? 0 : i == 38 ? 82 : before * 3 + 3;
    auto five = [](int n) {
      std::string t = std::to_string(n);
      return std::string(5 - t.size(), ' ') + t;
    };
    expected += "\"" + CatalogueBuilder::diskText(name(i)) + five(first) + five(last) + "\"\r\n";
  }
  EXPECT_EQ(f.file("VX7-FILE.DT2"), expected);
  const std::string dta = f.file("VX7-FILE.DTA");
  EXPECT_EQ(dta.substr(81 * 82, 82), cat.records[120]);
  EXPECT_EQ(dta.substr(82 * 82, 82), vxtest::kAddEndMarker);
  EXPECT_EQ(dta.substr(83 * 82, 82), vxtest::kPurgeEndMarker);
  expectRangesHold(dta, indexOf(f.file("VX7-FILE.DT2")));
}

// The probing search finds every disk of a sorted index of 1 to 200 distinct
// names, and no position for a name that is not there.
TEST(Purge, ProbingSearchFindsEveryDisk) {
  for (int n = 1; n <= vx::kMaxDisks; ++n) {
    std::vector<vx::DiskEntry> disks;
    for (int i = 1; i <= n; ++i) {
      std::string digits = std::to_string(i * 2);
      disks.push_back({"D" + std::string(4 - digits.size(), '0') + digits + "   ", 0, 0});
    }
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(vx::DiskReadProgram::findDiskByProbes(disks, disks[i - 1].name()), i) << n;
    for (const char* absent : {"A       ", "D0001   ", "D0003   ", "ZZZZ    "})
      ASSERT_EQ(vx::DiskReadProgram::findDiskByProbes(disks, absent), 0) << n << absent;
  }
  EXPECT_EQ(vx::DiskReadProgram::findDiskByProbes({}, "A       "), 0);
}

}  // namespace
