// Every fault point of VX7-SORT's writers: report files of the three
// formats (with the disk index copy) and the records a comparison writes
// back. Each file is found as it was before or as it is after, never
// between, and a failure is shown with the host's reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/catalogue_commit.h"
#include "platform/drives.h"
#include "sortprint/sort_fixture.h"
#include "support/fault_walk.h"

namespace {

using vxtest::FaultPoint;
using vxtest::rec;
using vxtest::SortFixture;

std::string bytesOf(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += r;
  return out + vxtest::endMarker();
}

struct Writer {
  SortFixture f;
  std::string out = vxtest::makeTempDir();
  std::vector<std::string> cat = {rec("B.COM", "DISK1", "Games", "Second"),
                                  rec("A.COM", "DISK1", "Text", "First")};
  Writer() {
    f.config.drives['D'] = out;
    f.writeCatalogue(cat, "VX7-FILE", "1\r\n2\r\n\"DISK1    Double-Sided 9-sect  10K free    1    2\"\r\n");
  }
  // Runs the keys; the keys a cut-off run did not reach are dropped.
  void run(const std::string& keys) {
    f.run(keys);
    f.machine->discardScript();
  }
  std::string file(const std::string& name) const { return vxtest::readHostFile(out + "/" + name); }
  bool has(const std::string& name) const { return vxtest::hostFileExists(out + "/" + name); }
  bool shows(const std::string& text) const {
    for (int r = 1; r <= 25; ++r)
      if (f.row(r).find(text) != std::string::npos) return true;
    return false;
  }
};

// The report file written whole or not at all, over an older one or where
// there was none, for the printout and the spreadsheet format.
TEST(ReportFaults, PrintoutAndSpreadsheetFilesAreOldOrNew) {
  struct Case {
    std::string file, keys;
    bool old_file;
  } cases[] = {
      {"LIST.DTA", "\"LIST\" Enter \"2\" \"1\"", true},
      {"LIST.DTA", "\"LIST\" Enter \"2\" \"1\"", false},
      {"SHEET.PRN", "\"SHEET\" Enter \"3\" \"2\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.old_file ? " over an old file" : " new"));
    Writer w;
    const std::string keys = "\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" " + c.keys;
    w.run(keys);
    const std::string fresh = w.file(c.file);
    ASSERT_FALSE(fresh.empty());
    const std::string old = "an older report\r\n";
    int failures_shown = 0;
    const vxtest::FaultWalk walk = vxtest::walkFaultPoints(
        [&] {
          std::remove((w.out + "/" + c.file).c_str());
          if (c.old_file) vxtest::writeHostFile(w.out + "/" + c.file, old);
        },
        [&] { w.run(keys); },
        [&](const FaultPoint& p) {
          SCOPED_TRACE(p.what);
          const bool exists = w.has(c.file);
          const std::string now = w.file(c.file);
          if (c.old_file)
            EXPECT_TRUE(now == old || now == fresh) << now;
          else  // never an empty file left from trying the drive
            EXPECT_TRUE(!exists || now == fresh) << now;
          EXPECT_EQ(w.f.file("VX7-FILE.DTA"), bytesOf(w.cat));
          if (p.fired && !p.cut && now != fresh) {
            ++failures_shown;
            EXPECT_TRUE(w.shows("could not be written") || w.shows("cannot take")) << w.f.row(10);
            // The host's reason is on the screen ("...: No space left on device").
            EXPECT_TRUE(w.shows(": ")) << w.f.row(12);
          }
          if (now == fresh && !p.cut) { EXPECT_TRUE(w.shows("DONE")); }
        });
    EXPECT_GT(walk.points, 0);
    EXPECT_GT(failures_shown, 0);
  }
}

// A printout of 1600 entries is written in more than one piece: at every
// fault point, the first piece written or not, the file is the old one or
// the whole new one, and a failure leaves nothing beside it.
TEST(ReportFaults, AReportOfManyPiecesIsOldOrNew) {
  Writer w;
  w.cat.clear();
  for (int i = 0; i < 1600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.COM", i);
    w.cat.push_back(rec(name, "DISK1", "Games", "Entry " + std::to_string(i)));
  }
  w.f.writeCatalogue(w.cat, "VX7-FILE", "1\r\n1600\r\n\"DISK1    Double-Sided 9-sect  10K free    1 1600\"\r\n");
  const std::string keys = "\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"LIST\" Enter \"2\" \"1\"";
  w.run(keys);
  const std::string fresh = w.file("LIST.DTA");
  ASSERT_GT(fresh.size(), 2u * 64 * 1024);  // three pieces at least
  const std::string old = "an older report\r\n";
  int failures_shown = 0, cuts = 0;
  const vxtest::FaultWalk walk = vxtest::walkFaultPoints(
      [&] {
        vxtest::runCommand("rm -rf " + vxtest::shellQuote(w.out) + "/* " +
                           vxtest::shellQuote(w.out) + "/.[!.]*");
        vxtest::writeHostFile(w.out + "/LIST.DTA", old);
      },
      [&] { w.run(keys); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const std::string now = w.file("LIST.DTA");
        EXPECT_TRUE(now == old || now == fresh) << now.size();
        if (p.cut) {
          ++cuts;
          return;
        }
        if (p.fired && now == old) {
          ++failures_shown;
          EXPECT_TRUE(w.shows("The report could not be written to D:LIST.DTA.")) << w.f.row(10);
        }
        // No piece of the new file is left beside the old one.
        EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(w.out)), "LIST.DTA\n");
      });
  EXPECT_GT(walk.points, 0);
  EXPECT_GT(failures_shown, 2);  // a failing write of the first pieces among them
  EXPECT_GT(cuts, 2);
}

TEST(ReportFaults, DataFileAndItsIndexCopyAreOneChange) {
  Writer w;
  const std::string keys = "\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"COPY\" Enter \"1\"";
  w.run(keys);
  const std::string fresh_dta = w.file("COPY.DTA"), fresh_dt2 = w.file("COPY.DT2");
  ASSERT_FALSE(fresh_dta.empty());
  ASSERT_FALSE(fresh_dt2.empty());
  const std::string old_dta = bytesOf({rec("OLD.COM", "OLD")}), old_dt2 = "1\r\n1\r\n\"OLD\"\r\n";
  int old_points = 0, new_points = 0;
  const vxtest::FaultWalk walk = vxtest::walkFaultPoints(
      [&] {
        vxtest::runCommand("rm -rf " + vxtest::shellQuote(w.out) + "/* " +
                           vxtest::shellQuote(w.out) + "/.[!.]*");
        vxtest::writeHostFile(w.out + "/COPY.DTA", old_dta);
        vxtest::writeHostFile(w.out + "/COPY.DT2", old_dt2);
      },
      [&] { w.run(keys); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        const bool told = w.shows("The report could not be written to D:COPY.DTA.");
        // The next program that reads COPY as its catalogue.
        {
          vx::DriveTable files(w.f.config);
          vx::Parameters copy = vx::Parameters::builtIn();
          copy.item(vx::kDataDrive) = "D:";
          copy.item(vx::kDataName) = "COPY";
          vx::recoverCatalogue(files, copy);
        }
        const std::string dta = w.file("COPY.DTA"), dt2 = w.file("COPY.DT2");
        const bool old_pair = dta == old_dta && dt2 == old_dt2;
        const bool new_pair = dta == fresh_dta && dt2 == fresh_dt2;
        EXPECT_TRUE(old_pair || new_pair) << dta << dt2;
        EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(w.out)), "COPY.DT2\nCOPY.DTA\n");
        EXPECT_EQ(w.f.file("VX7-FILE.DTA"), bytesOf(w.cat));
        if (p.fired && !p.cut && old_pair) {
          EXPECT_TRUE(told);
        }
        old_points += old_pair;
        new_points += new_pair;
      });
  std::printf("report catalogue copy: %d fault points, %d old, %d new\n", walk.points, old_points,
              new_points);
  EXPECT_GT(old_points, 0);
  EXPECT_GT(new_points, 0);
}

// Cut off at any point, the report in the catalogue's format is settled by
// the next start of any program (the recovery of the catalogue reported),
// not only when it is next read itself: no COPY.DT$ or COPY.D2$ is left, and
// never COPY.DTA without its COPY.DT2.
TEST(ReportFaults, TheNextStartOfAnyProgramSettlesACutOffDataFile) {
  Writer w;
  const std::string keys = "\"2\" Enter Enter Enter Enter \"3\" \"1\" \"d\" \"COPY\" Enter \"1\"";
  w.run(keys);
  const std::string fresh_dta = w.file("COPY.DTA"), fresh_dt2 = w.file("COPY.DT2");
  ASSERT_FALSE(fresh_dta.empty());
  const std::string main_folder = vxtest::commandOutput("ls -A " + vxtest::shellQuote(w.f.dir));
  int cuts = 0;
  vxtest::walkFaultPoints(
      [&] {
        vxtest::runCommand("rm -rf " + vxtest::shellQuote(w.out) + "/* " +
                           vxtest::shellQuote(w.out) + "/.[!.]*");
      },
      [&] { w.run(keys); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        cuts += p.cut;
        {
          vx::DriveTable files(w.f.config);
          vx::Parameters params = vx::Parameters::builtIn();
          vx::parseParameterFile(w.f.parameters, params);
          vx::recoverCatalogue(files, params);  // as every program's start does
        }
        const std::string listing = vxtest::commandOutput("ls -A " + vxtest::shellQuote(w.out));
        EXPECT_TRUE(listing.empty() || listing == "COPY.DT2\nCOPY.DTA\n") << listing;
        if (!listing.empty()) {
          EXPECT_EQ(w.file("COPY.DTA"), fresh_dta);
          EXPECT_EQ(w.file("COPY.DT2"), fresh_dt2);
        }
        EXPECT_EQ(vxtest::commandOutput("ls -A " + vxtest::shellQuote(w.f.dir)), main_folder);
      });
  EXPECT_GT(cuts, 4);
}

// The comparison writes copied blocks back: each record of either catalogue
// is found old or new, never half of each.
TEST(CompareFaults, RecordsWrittenBackAreOldOrNew) {
  SortFixture f;
  // Blocks filled to their last character, so that any part of a record
  // written alone would show.
  const std::string d1 = "Adventure game of caves and a dragon", d2 = "Letters to the bank and the landlord",
                    d3 = "Copies whole diskettes track by trk.";
  const std::vector<std::string> one = {rec("A.COM", "D1", "", ""), rec("B.COM", "D1", "Games-Arc.", d1),
                                        rec("C.COM", "D1", "", "")};
  const std::vector<std::string> two = {rec("A.COM", "D2", "Text-Words", d2), rec("B.COM", "D2", "", ""),
                                        rec("C.COM", "D2", "Utilities.", d3)};
  std::vector<std::string> one_after = one, two_after = two;
  one_after[0].replace(20, 46, two[0].substr(20, 46));
  two_after[1].replace(20, 46, one[1].substr(20, 46));
  one_after[2].replace(20, 46, two[2].substr(20, 46));
  const std::string keys = "\"1\" \"one\" Enter \"two\" Enter \"Y\" \"1\" \"N\"";
  auto reset = [&] {
    vxtest::writeHostFile(f.dir + "/ONE.DTA", bytesOf(one));
    vxtest::writeHostFile(f.dir + "/TWO.DTA", bytesOf(two));
  };
  reset();
  f.run(keys);
  f.machine->discardScript();
  ASSERT_EQ(f.file("ONE.DTA"), bytesOf(one_after));
  ASSERT_EQ(f.file("TWO.DTA"), bytesOf(two_after));
  int failures_shown = 0;
  vxtest::walkFaultPoints(
      reset,
      [&] {
        f.run(keys);
        f.machine->discardScript();
      },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(p.what);
        for (const auto& [name, before, after] :
             {std::tuple{"ONE.DTA", one, one_after}, std::tuple{"TWO.DTA", two, two_after}}) {
          const std::string now = f.file(name);
          ASSERT_EQ(now.size(), (before.size() + 1) * 82) << name;
          for (size_t i = 0; i < before.size(); ++i) {
            const std::string r = now.substr(i * 82, 82);
            EXPECT_TRUE(r == before[i] || r == after[i]) << name << " record " << i + 1 << ": " << r;
          }
        }
        if (p.fired && !p.cut &&
            (f.file("ONE.DTA") != bytesOf(one_after) || f.file("TWO.DTA") != bytesOf(two_after))) {
          ++failures_shown;
          bool shown = false;
          for (int r = 1; r <= 25; ++r)
            shown = shown || f.row(r).find("The copied descriptions could not be written.") != std::string::npos;
          EXPECT_TRUE(shown);
          EXPECT_NE(f.row(12).find(".DTA: "), std::string::npos) << f.row(12);  // the host's reason
        }
      });
  EXPECT_GT(failures_shown, 0);
}

}  // namespace
