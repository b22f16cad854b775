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
#include "platform/fault_injection.h"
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
std::map<std::string, std::string> folderFiles(const std::string& dir) {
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
      EXPECT_TRUE(vxtest::fsckClean(path, &report)) << name << ": " << report;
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
std::map<std::string, std::string> afterRestart(ReadFixture& f) {
  vx::DriveTable files(f.config);
  vx::recoverCatalogue(files, f.params);
  return folderFiles(f.dir);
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
};

// Walks one writer; gives the number of fault points walked and counts the
// runs that left files between old and new.
int walkWriter(const Writer& w, int& damaged) {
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

  FaultWalk walk = vxtest::walkFaultPoints(
      [&] { putFolderFiles(f.dir, pristine); },
      [&] { f.run(w.keys, false); },
      [&](const FaultPoint& p) {
        SCOPED_TRACE(w.name + ", " + p.what);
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
    {"purge", [](ReadFixture& f) { twoDisks().writeTo(f.dir); }, kStart + " \"8\""},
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
};

class EveryFaultPoint : public ::testing::TestWithParam<Writer> {};

TEST_P(EveryFaultPoint, LeavesTheOldFilesOrTheNew) {
  const Writer& w = GetParam();
  int damaged = 0;
  int points = walkWriter(w, damaged);
  std::printf("%-32s fault points walked %4d, files damaged %d\n", w.name.c_str(), points,
              damaged);
  EXPECT_GT(points, 10);
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryFaultPoint, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                           std::string name;
                           for (char c : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });
