// Drives VX7-CAT by keys in a temporary package folder, on a catalogue
// written by hand.
//
//   CatFixture f;
//   f.writeCatalogue({rec("READ    .DOC", "WORK", "", "", "03/05/85", "  1200")},
//                    indexText({{"WORK", 1, 1}}, 1));
//   f.run("\"7\" Enter Enter Alt-Q \"3\"");
//   EXPECT_EQ(f.row(14), ...);
//   EXPECT_EQ(f.record(1), ...);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/catalogue_commit.h"
#include "common/parameters.h"
#include "describe/describe_program.h"
#include "platform/drives.h"
#include "support/fault_walk.h"
#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace vxtest {

// One 82-byte record from its six fields, each given at its exact width.
inline std::string rec(const std::string& file, const std::string& disk, const std::string& cat,
                       const std::string& desc, const std::string& date,
                       const std::string& size) {
  auto fit = [](std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
  };
  return fit(file, 12) + fit(disk, 8) + fit(cat, 10) + fit(desc, 36) + fit(date, 8) +
         fit(size, 6) + "\r\n";
}

// A screen row's text: s blank-padded to 80 columns.
inline std::string line80(const std::string& s) {
  std::string out = s;
  out.resize(80, ' ');
  return out;
}

// The end mark VX7-READ writes after an added disk.
inline std::string endMark() { return "\\\x1a" + std::string(78, ' ') + "\r\n"; }

struct IndexLine {
  std::string name;  // up to 8 characters
  int first = 0;
  int last = 0;
  std::string format = " Double-Sided 9-sect";
  std::string free = " 12K free";
};

// The index text: the counts and one quoted 48-character line per disk.
inline std::string indexText(const std::vector<IndexLine>& disks, int records) {
  auto five = [](int n) {
    std::string s = " " + std::to_string(n);
    return std::string(5 - s.size(), ' ') + s;
  };
  std::string out = std::to_string(disks.size()) + "\r\n" + std::to_string(records) + "\r\n";
  for (const IndexLine& d : disks) {
    std::string name = d.name;
    name.resize(8, ' ');
    std::string free = d.free;
    free.insert(0, 10 - free.size(), ' ');
    out += "\"" + name + d.format + free + five(d.first) + five(d.last) + "\"\r\n";
  }
  return out;
}

struct CatFixture {
  std::string dir;  // the current drive: a fresh package folder
  vx::MachineConfig config;
  vx::Parameters params = defaultParameters();
  std::unique_ptr<vx::ScriptedMachine> machine;
  bool ended_by_script = false;
  bool finished = false;  // the program ended by itself

  CatFixture() {
    dir = makeTempDir();
    config.current_dir = dir;
    config.printer_file = dir + "/PRINTER.PRN";
  }

  // Built-in names, light grey on blue with yellow highlights, and eleven
  // named categories (entries 1-11, in order) before 21 blank ones.
  static vx::Parameters defaultParameters() {
    vx::Parameters p = vx::Parameters::builtIn();
    p.item(vx::kCode15cpi) = "";
    p.item(vx::kForegroundNumber) = "7";
    p.item(vx::kBackgroundNumber) = "1";
    p.item(vx::kHighlightNumber) = "14";
    const char* names[] = {"Batch     ", "Comms     ", "Database  ", "Games     ",
                           "Graphics  ", "Language  ", "Source    ", "System    ",
                           "Text      ", "Utility   ", "Word Proc "};
    for (int k = 1; k <= vx::kCategoryCount; ++k)
      p.category(k) = k <= 11 ? names[k - 1] : std::string(10, ' ');
    return p;
  }

  void writeParameters() { writeHostFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(params)); }
  void writeCatalogue(const std::vector<std::string>& records, const std::string& index_text,
                      bool with_end_mark = true) {
    std::string dta;
    for (const std::string& r : records) dta += r;
    if (with_end_mark) dta += endMark();
    writeHostFile(dir + "/VX7-FILE.DTA", dta);
    writeHostFile(dir + "/VX7-FILE.DT2", index_text);
  }
  void mapDrive(char letter, const std::string& host_path) { config.drives[letter] = host_path; }

  // Runs VX7-CAT with the keys until they run out or the program ends.
  vx::ScriptedMachine& run(const std::string& script, bool write_parameters = true) {
    if (write_parameters) writeParameters();
    machine = std::make_unique<vx::ScriptedMachine>(config);
    machine->type(script);
    ended_by_script = false;
    finished = false;
    try {
      vx::DescribeProgram program(*machine);
      program.run();
      finished = true;
    } catch (const vx::ScriptEnd&) {
      ended_by_script = true;
    }
    return *machine;
  }

  // The next start: a change cut off is finished or undone.
  void restart() {
    vx::DriveTable files(config);
    vx::recoverCatalogue(files, params);
  }
  // A later catalogue, laid out by hand (one disk LATER, one record), put
  // in place whole by the next change, whatever an earlier break left.
  static std::string laterDta() {
    return rec("L1      .TXT", "LATER", "Text      ", "made after the break", "03/18/84",
               "    10") +
           endMark();
  }
  static std::string laterIndex() { return indexText({{"LATER", 1, 1}}, 1); }
  void commitLater() {
    vx::DriveTable files(config);
    std::string reason;
    const std::string records = laterDta();
    EXPECT_EQ(vx::commitCatalogue(files, params, &records, laterIndex(), reason),
              vx::CommitResult::Done)
        << reason;
  }

  // The later catalogue stands whole in the package folder, nothing of an
  // earlier change left beside it.
  void expectLater() const {
    EXPECT_EQ(dta(), laterDta());
    EXPECT_EQ(file("VX7-FILE.DT2"), laterIndex());
    for (const char* left : {"VX7-FILE.DT$", "VX7-FILE.D2$", "VX7-FILE.DK$"})
      EXPECT_FALSE(hostFileExists(dir + "/" + left)) << left << " is left";
  }
  // From the files a change cut off left in `dirs`: the next start's
  // recovery cut off in its turn at each of its own fault points, then run
  // whole (`in_step` looks at the files), or followed by a new change.
  // Gives the runs walked.
  int walkRecoveryFrom(const std::vector<std::string>& dirs, const std::function<void()>& in_step) {
    return walkRecovery(dirs, [&] { restart(); }, {[&] { commitLater(); }},
                        [&](const FaultPoint& r, int change) {
                          SCOPED_TRACE("the recovery after it: " + r.what +
                                       (change ? ", then a new change" : ""));
                          if (change) {
                            expectLater();
                          } else {
                            in_step();
                          }
                        });
  }

  std::string file(const std::string& name) const { return readHostFile(dir + "/" + name); }
  std::string dta() const { return file("VX7-FILE.DTA"); }
  // Record n of the record file as it stands on the host (82 bytes).
  std::string record(int n) const { return dta().substr(82 * (n - 1), 82); }

  const vx::Screen& screen() const { return machine->screen(); }
  std::string row(int r, int from = 1, int to = 80) const {
    return screen().rowText(screen().visiblePage(), r, from, to);
  }
  int attr(int r, int c) const { return screen().cell(screen().visiblePage(), r, c).attr; }
  size_t keysLeft() const { return machine->keysLeft(); }
};

// Text colours of the default parameters.
constexpr int kNormal = 0x17;     // 7 on 1
constexpr int kHighlight = 0x1e;  // 14 on 1
constexpr int kReverse = 0x71;    // 1 on 7

}  // namespace vxtest
