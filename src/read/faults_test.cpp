// Every writer of VX7-READ at every fault point: the run cut off after each
// change it makes on the disk, each write failing (a full disk, an I/O
// error), each fsync, rename and close failing. Afterwards the catalogue is
// the old one or the new one, byte for byte, never something between, and
// when the change did not happen the screen said why.
#include <errno.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/catalogue_commit.h"
#include "platform/drives.h"
#include "ground/fault_injection.h"
#include "read/catalogue_builder.h"
#include "read/read_fixture.h"
#include "support/fault_walk.h"
#include "support/test_support.h"

using vxtest::CatalogueBuilder;
using vxtest::FaultPoint;
using vxtest::FaultWalk;
using vxtest::ReadFixture;

namespace {

const std::string kDta = "VX7-FILE.DTA";
const std::string kDt2 = "VX7-FILE.DT2";

std::vector<std::string> outputLines(const std::string& command) {
  std::vector<std::string> lines;
  std::string out = vxtest::commandOutput(command);
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    if (nl > at) lines.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Every file of a folder (host name -> bytes), temporaries included. A
// diskette image counts by the files mtools find on it, and fsck.fat must
// find nothing to mend on it: no lost clusters, no two FATs that differ.
std::map<std::string, std::string> folderFiles(const std::string& dir, bool fsck = true) {
  std::map<std::string, std::string> files;
  for (const std::string& name : outputLines("ls -A " + vxtest::shellQuote(dir))) {
    const std::string path = dir + "/" + name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".img") {
      for (const std::string& dos :
           outputLines("mdir -b -a -i " + vxtest::shellQuote(path) + " ::/")) {
        std::string file = dos.substr(dos.rfind('/') + 1);
        files[name + ":" + file] = vxtest::mtypeFile(path, file);
      }
      std::string report;
      if (fsck) { EXPECT_TRUE(vxtest::fsckClean(path, &report)) << name << ": " << report; }
      continue;
    }
    files[name] = vxtest::readHostFile(path);
  }
  return files;
}

void putFolderFiles(const std::string& dir, const std::map<std::string, std::string>& files) {
  vxtest::runCommand("rm -rf " + vxtest::shellQuote(dir) + "/* " + vxtest::shellQuote(dir) +
                     "/.[!.]*");
  for (const auto& [name, bytes] : files) vxtest::writeHostFile(dir + "/" + name, bytes);
}

// The host files of a folder as they are (images whole), to put back.
std::map<std::string, std::string> hostFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : outputLines("ls -A " + vxtest::shellQuote(dir)))
    files[name] = vxtest::readHostFile(dir + "/" + name);
  return files;
}

// What a user finds on the next start: an interrupted change finished or
// undone, stale temporaries gone.
std::map<std::string, std::string> afterRestart(ReadFixture& f, bool fsck = true) {
  vx::DriveTable files(f.config);
  vx::recoverCatalogue(files, f.params);
  return folderFiles(f.dir, fsck);
}


// The host's words for the fault a run met.
std::string hostWords(const FaultPoint& p) {
  if (p.what.find("ENOSPC") != std::string::npos) return "No space left on device";
  return "Input/output error";
}

struct Writer {
  std::string name;
  std::function<void(ReadFixture&)> setup;  // files of the package folder, images
  std::string keys;                          // from the start to the change made
  // Checks the files the change without a fault made against the file
  // layouts, where the walk's "new" is not taken from the run alone.
  std::function<void(ReadFixture&)> expect = nullptr;
};

// A third catalogue, laid out by hand: the new change made after a cut-off
// recovery.
const CatalogueBuilder& laterCatalogue() {
  static const CatalogueBuilder cat = [] {
    CatalogueBuilder c;
    c.addDisk("LATER", {{"L1.TXT      ", "Text", "made after the break"}});
    return c;
  }();
  return cat;
}

// The files with the catalogue (in the folder or on an image) replaced: the
// index, and the record file unless `dta` is null.
std::map<std::string, std::string> withCatalogue(std::map<std::string, std::string> files,
                                                 const std::string* dta, const std::string& dt2) {
  for (auto& [name, bytes] : files) {
    const std::string base = name.substr(name.find(':') + 1);
    if (base == kDta && dta) bytes = *dta;
    if (base == kDt2) bytes = dt2;
  }
  return files;
}

// Walks one writer; gives the number of fault points walked and counts the
// runs that left files between old and new. Where the run was cut off, the
// recovery of the next start is walked from the files it left: cut off in
// its turn at each of its own fault points, then run whole, or followed by
// a new change.
int walkWriter(const Writer& w, int& damaged, int& recovery_runs) {
  ReadFixture f;
  f.writeParameters();
  w.setup(f);
  const auto pristine = hostFiles(f.dir);
  const auto before = folderFiles(f.dir);
  f.machine.reset();
  // The change without a fault gives the new files.
  f.run(w.keys, false);
  EXPECT_EQ(f.machine->keysLeft(), 0u);
  const auto after = folderFiles(f.dir);
  EXPECT_NE(before, after) << w.name << ": the run changed nothing";
  if (w.expect) w.expect(f);

  // The next change made after a cut-off recovery: the whole catalogue, or
  // the index alone.
  const CatalogueBuilder& later = laterCatalogue();
  const std::string later_dta = later.dta(), later_dt2 = later.dt2();
  const std::vector<const std::string*> later_records = {&later_dta, nullptr};
  std::vector<std::function<void()>> changes;
  for (const std::string* records : later_records)
    changes.push_back([&f, records, &later_dt2] {
      vx::DriveTable files(f.config);
      std::string reason;
      EXPECT_EQ(vx::commitCatalogue(files, f.params, records, later_dt2, reason),
                vx::CommitResult::Done)
          << reason;
    });
  auto startAgain = [&] {
    vx::DriveTable files(f.config);
    vx::recoverCatalogue(files, f.params);
  };

  FaultWalk walk = vxtest::walkFaultPoints(
      [&] { putFolderFiles(f.dir, pristine); },
      [&] { f.run(w.keys, false); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(w.name + ", " + p.what);
        if (p.cut) {
          recovery_runs += vxtest::walkRecovery(
              {f.dir}, startAgain, changes, [&](const FaultPoint& r, int change) {
                SCOPED_TRACE("the recovery after it: " + r.what +
                             (change == 1   ? ", then a new catalogue"
                              : change == 2 ? ", then a new index"
                                            : ""));
                const auto now = folderFiles(f.dir);
                if (change) {
                  const std::string* records = later_records[static_cast<size_t>(change - 1)];
                  EXPECT_TRUE(now == withCatalogue(before, records, later_dt2) ||
                              now == withCatalogue(after, records, later_dt2));
                } else {
                  EXPECT_TRUE(now == before || now == after);
                }
                for (const auto& [name, bytes] : now)
                  EXPECT_EQ(name.find("$"), std::string::npos) << name << " is left";
              });
        }
        const auto now = afterRestart(f);
        const bool old_files = now == before, new_files = now == after;
        EXPECT_TRUE(old_files || new_files);
        if (!old_files && !new_files) {
          ++damaged;
          for (const auto& [name, bytes] : now)
            ADD_FAILURE() << name << " " << bytes.size() << " bytes"
                          << (before.count(name) && before.at(name) == bytes ? " (old)" : "")
                          << (after.count(name) && after.at(name) == bytes ? " (new)" : "");
        }
        if (!p.cut && old_files && p.fired) {
          EXPECT_NE(f.machine->visibleText().find(hostWords(p)), std::string::npos)
              << f.machine->visibleText();
        }
      });
  return walk.points;
}

}  // namespace

namespace {

const std::vector<vxtest::ImageFile> kThree = {{"A.TXT", "aaa", 0, "1985-03-05 10:30:00"},
                                               {"C.TXT", "ccccc", 0, "1985-03-05 10:30:00"},
                                               {"B.TXT", "bb", 0, "1985-03-05 10:30:00"}};

// Two disks, one of them with records marked deleted.
CatalogueBuilder twoDisks() {
  CatalogueBuilder cat;
  cat.addDisk("WORK", {{"A1.TXT      ", "Text", "first"}, {"A2.TXT      "}});
  cat.addDisk("GAMES", {{"G1.EXE      "}, {"G2.EXE      "}, {"G3.EXE      "}});
  cat.records[5] = vxtest::kDeletedRecord;
  return cat;
}

std::string enters(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += " Enter";
  return keys;
}

}  // namespace

const std::string kStart = ReadFixture::kStart;

const Writer kWriters[] = {
    {"add",
     [](ReadFixture& f) {
       twoDisks().writeTo(f.dir);
       f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
     },
     kStart + " \"1\" \"A\" Enter \"Y\""},
    {"update",
     [](ReadFixture& f) {
       std::string img = vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree);
       f.mapDrive('A', img);
       f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" Enter Enter \"Y\" Esc", false);
       vxtest::runCommand("mdel -i " + vxtest::shellQuote(img) + " ::A.TXT");
     },
     kStart + " \"1\" \"A\" Enter \"2\" Enter"},
    {"delete", [](ReadFixture& f) { twoDisks().writeTo(f.dir); },
     kStart + " \"4\" \"GAMES\" Enter \"Y\""},
    {"purge", [](ReadFixture& f) { twoDisks().writeTo(f.dir); }, kStart + " \"8\"",
     [](ReadFixture& f) {
       // Record 6 dropped, G3 moved up, the two end markers after it (the
       // file keeps its length); the index in name order.
       const CatalogueBuilder cat = twoDisks();
       std::string dta;
       for (int n : {0, 1, 2, 3, 4, 6}) dta += cat.records[static_cast<size_t>(n)];
       EXPECT_EQ(f.file(kDta), dta + vxtest::kAddEndMarker + vxtest::kPurgeEndMarker);
       EXPECT_EQ(f.file(kDt2), "2\r\n6\r\n\"" + CatalogueBuilder::diskText("GAMES") +
                                   "    4    6\"\r\n\"" + CatalogueBuilder::diskText("WORK") +
                                   "    1    3\"\r\n");
     }},
    {"one-disk list onto an image",
     [](ReadFixture& f) {
       twoDisks().writeTo(f.dir);
       f.mapDrive('B', vxtest::makeImage(f.dir, "list.img", 360, "", {{"OLD.TXT", "o", 0, ""}}));
     },
     kStart + " \"3\" \"WORK\" Enter \"1\" \"B\""},
    {"parameter file", [](ReadFixture& f) { twoDisks().writeTo(f.dir); },
     kStart + " \"9\"" + enters(6) + " \"CHR$(15)\" Enter Esc \"y\""},
    {"add to a catalogue on an image",
     [](ReadFixture& f) {
       CatalogueBuilder cat = twoDisks();
       std::string sub = vxtest::makeTempDir();
       cat.writeTo(sub);
       f.mapDrive('B', vxtest::makeImage(f.dir, "cat.img", 360, "CATALOG",
                                         {{kDta, vxtest::readHostFile(sub + "/" + kDta), 0, ""},
                                          {kDt2, vxtest::readHostFile(sub + "/" + kDt2), 0, ""}}));
       f.mapDrive('A', vxtest::makeImage(f.dir, "demo.img", 360, "DEMO", kThree));
       f.params.item(vx::kDataDrive) = "B:";
       f.writeParameters();
     },
     kStart + " \"1\" \"A\" Enter \"Y\""},
    {"mend of a record file cut short",
     [](ReadFixture& f) {
       // Cut in record 5 (the second of GAMES): four records are whole.
       twoDisks().writeTo(f.dir);
       vxtest::writeHostFile(f.dir + "/" + kDta, twoDisks().dta().substr(0, 4 * 82 + 30));
     },
     kStart + " \"8\" \"Y\"",
     [](ReadFixture& f) {
       CatalogueBuilder mended = twoDisks();
       mended.records.resize(4);
       mended.disks[1].last = 4;
       EXPECT_EQ(f.file(kDta), mended.dta());
       EXPECT_EQ(f.file(kDt2), mended.dt2());
       EXPECT_NE(f.machine->visibleText().find("The catalog is mended."), std::string::npos);
     }},
};

class EveryFaultPoint : public ::testing::TestWithParam<Writer> {};

TEST_P(EveryFaultPoint, LeavesTheOldFilesOrTheNew) {
  const Writer& w = GetParam();
  int damaged = 0, recovery_runs = 0;
  int points = walkWriter(w, damaged, recovery_runs);
  std::printf("%-32s fault points walked %4d, recovery runs %4d, files damaged %d\n",
              w.name.c_str(), points, recovery_runs, damaged);
  EXPECT_GT(points, 10);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryFaultPoint, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                           std::string name;
                           for (char c : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

namespace {

// A record file's replace that the host reports as failed once it has
// taken place. The catalogue lies on an image with a second name, which
// cannot be replaced by a new copy: its changes are written in place, the
// directory first, so that a failing write or sync after it leaves the new
// record file in place and reported failed. Each write and sync of the add
// fails in turn: the files end old or new, and the screen says which, the
// host's reason and the data-disk prompt for old files, neither for new.
// (Clusters a failed write in place leaves without a file are not looked
// at here.)
TEST(InPlaceReplace, AReplaceReportedFailedAfterItTookPlaceLeavesTheNewCatalogue) {
  ReadFixture f;
  const std::string sub = vxtest::makeTempDir();
  const std::string image = f.dir + "/cat.img";
  auto reset = [&] {
    putFolderFiles(f.dir, {});
    putFolderFiles(sub, {});
    CatalogueBuilder cat = twoDisks();
    cat.writeTo(sub);
    const std::string made =
        vxtest::makeImage(sub, "cat.img", 360, "CATALOG",
                          {{kDta, vxtest::readHostFile(sub + "/" + kDta), 0, ""},
                           {kDt2, vxtest::readHostFile(sub + "/" + kDt2), 0, ""}});
    ASSERT_EQ(vxtest::runCommand("mv " + vxtest::shellQuote(made) + " " +
                                 vxtest::shellQuote(image) + " && ln " +
                                 vxtest::shellQuote(image) + " " +
                                 vxtest::shellQuote(sub + "/second-name.img")),
              0);
    f.mapDrive('B', image);
    f.mapDrive('A', vxtest::makeImage(sub, "demo.img", 360, "DEMO", kThree));
    f.params.item(vx::kDataDrive) = "B:";
    f.writeParameters();
  };
  const std::string keys = kStart + " \"1\" \"A\" Enter \"Y\"";
  reset();
  const auto before = folderFiles(f.dir);
  vx::FaultInjector::Counts clean;
  {
    vx::FaultInjector count;
    f.run(keys, false);
    clean = count.counts();
  }
  const auto after = folderFiles(f.dir);
  ASSERT_NE(before, after);
  EXPECT_EQ(after.at("cat.img:" + kDt2).substr(0, 7), "3\r\n11\r\n");

  int new_though_reported = 0, old_and_said = 0;
  for (vx::FaultOp op : {vx::FaultOp::Write, vx::FaultOp::Sync}) {
    const int calls = op == vx::FaultOp::Write ? clean.writes : clean.syncs;
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE((op == vx::FaultOp::Write ? "write " : "fsync ") + std::to_string(n));
      reset();
      bool fired;
      {
        vx::FaultInjector fault;
        fault.failAt(op, n, EIO);
        f.run(keys, false);
        fired = fault.faultHappened();
      }
      if (!fired) continue;
      const std::string screen = f.machine->visibleText();
      const bool told_unchanged = screen.find("Input/output error") != std::string::npos &&
                                  screen.find("when disk with") != std::string::npos;
      // A write in place that failed may leave clusters that no file
      // holds: that is the image's to mend, not the catalogue's.
      const auto now = afterRestart(f, false);
      if (now == after) {
        EXPECT_FALSE(told_unchanged) << screen;
        ++new_though_reported;
      } else {
        EXPECT_EQ(now, before);
        EXPECT_TRUE(told_unchanged) << screen;
        ++old_and_said;
      }
    }
  }
  std::printf("replace in place: %d runs ended new after a reported failure, %d old and said so\n",
              new_though_reported, old_and_said);
  EXPECT_GE(new_though_reported, 1);
  EXPECT_GE(old_and_said, 1);
}

}  // namespace
