// The pace of the PC through the programs on the scripted console's virtual
// clock: which screens each start, hand-over, retry and report keeps, and
// what becomes of a key typed 0.3 s into a hold. Each program run alone
// starts on a machine of its own, as it does in a terminal.
#include <gtest/gtest.h>

#include <cstdio>

#include "describe/describe_program.h"
#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "read/disk_read_program.h"
#include "sortprint/sort_program.h"
#include "starter/starter_program.h"
#include "support/test_support.h"

namespace {

const std::string kPackage = std::string(VX_SOURCE_DIR) + "/package";

vx::ProgramTable programs() {
  using P = std::unique_ptr<vx::Program>;
  return {
      {"VX7-START", [](vx::Machine& m) -> P { return std::make_unique<vx::StarterProgram>(m); }},
      {"VX7-READ", [](vx::Machine& m) -> P { return std::make_unique<vx::DiskReadProgram>(m); }},
      {"VX7-CAT", [](vx::Machine& m) -> P { return std::make_unique<vx::DescribeProgram>(m); }},
      {"VX7-SORT", [](vx::Machine& m) -> P { return vx::makeSortPrintProgram(m); }},
  };
}

// A package folder (empty files stand for the programs, VX7-SORT.EXE only
// when asked for) with a catalogue of `disks` disks, each its volume name
// and one file, laid out by hand.
std::string package(int disks, bool with_sort = true) {
  const std::string dir = vxtest::makeTempDir();
  for (const char* exe : {"VX7-START.EXE", "VX7-READ.EXE", "VX7-CAT.EXE"})
    vxtest::writeHostFile(dir + "/" + exe, "");
  if (with_sort) vxtest::writeHostFile(dir + "/VX7-SORT.EXE", "");
  for (const char* file : {"VX7-PGM.DTA", "VX7.DOC"})
    vxtest::writeHostFile(dir + "/" + file, vxtest::readHostFile(kPackage + "/" + file));
  std::string records, index = std::to_string(disks) + "\r\n" + std::to_string(2 * disks) + "\r\n";
  char buf[160];
  for (int i = 1; i <= disks; ++i) {
    std::snprintf(buf, sizeof buf, "%-12s%-8s%-10s%-36s%-8s%6s\r\n", ("DISK" + std::to_string(1000 + i).substr(1)).c_str(),
                  ("DISK" + std::to_string(1000 + i).substr(1)).c_str(), "Vol. Name", "", "03/05/85", "0");
    records += buf;
    std::snprintf(buf, sizeof buf, "FILE%04d.COM%-8s%-10s%-36s%-8s%6s\r\n", i,
                  ("DISK" + std::to_string(1000 + i).substr(1)).c_str(), "", "", "03/05/85", "1900");
    records += buf;
    std::snprintf(buf, sizeof buf, "\"DISK%03d  Double-Sided 9-sect 350K free%5d%5d\"\r\n", i,
                  2 * i - 1, 2 * i);
    index += buf;
  }
  records += "\\\x1a" + std::string(78, ' ') + "\r\n";
  vxtest::writeHostFile(dir + "/VX7-FILE.DTA", records);
  vxtest::writeHostFile(dir + "/VX7-FILE.DT2", index);
  return dir;
}

struct PacedRun {
  std::unique_ptr<vx::ScriptedMachine> pc;
  std::vector<std::string> ran;
  PacedRun(const std::string& dir, const std::string& first, const std::string& keys,
      int hold_key_ms = -1, const std::string& hold_keys = "", int after_waits = 0) {
    vx::MachineConfig config;
    config.current_dir = dir;
    config.pace_ms = 1500;
    pc = std::make_unique<vx::ScriptedMachine>(config);
    pc->recordScreens(true);
    if (hold_key_ms >= 0) pc->typeDuringHold(hold_key_ms, hold_keys, after_waits);
    pc->type(keys);
    vx::runInProcess(*pc, programs(), first, &ran);
  }
  // The texts kept, each by a text it shows, with how long it stayed.
  std::vector<std::pair<std::string, int>> kept(const std::vector<std::string>& known) const {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& paced : pc->pacedScreens()) {
      std::string name = "?";
      for (const std::string& k : known)
        if (paced.text.find(k) != std::string::npos) name = k;
      out.emplace_back(name, paced.ms);
    }
    return out;
  }
  bool shown(const std::string& text) const {
    for (const std::string& s : pc->screens())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

using Kept = std::vector<std::pair<std::string, int>>;
const std::vector<std::string> kTexts = {"LOADING DATA...", "V O L A R I X", "Loading data",
                                         "Disk File Catalog", "SORTING"};

// A start keeps no blank screen: VX7-READ and VX7-SORT none at all, VX7-CAT
// only its own "LOADING DATA...", which it leaves for its entry screen.
TEST(PaceRoad, AStartKeepsNoBlankScreen) {
  const std::string dir = package(3);
  EXPECT_EQ(PacedRun(dir, "VX7-READ", "Enter \"Q\"").kept(kTexts), Kept{});
  EXPECT_EQ(PacedRun(dir, "VX7-SORT", "\"8\"").kept(kTexts), Kept{});
  EXPECT_EQ(PacedRun(dir, "VX7-CAT", "Alt-Q \"3\"").kept(kTexts), (Kept{{"LOADING DATA...", 1500}}));
}

// A hand-over keeps what the program before showed last, once: READ's
// "LOADING DATA..." is not kept again when VX7-CAT draws the same words.
// Typed 300 ms into it, two keys end it; VX7-CAT's first question drops the
// one waiting and takes the other (Alt-Q: its leave menu).
TEST(PaceRoad, AHandOverKeepsTheTextBeforeItOnce) {
  const std::string dir = package(3);
  PacedRun plain(dir, "VX7-READ", "Enter \"2\" Alt-Q \"3\"");
  EXPECT_EQ(plain.ran, (std::vector<std::string>{"VX7-READ", "VX7-CAT"}));
  EXPECT_EQ(plain.kept(kTexts), (Kept{{"LOADING DATA...", 1500}}));
  // (After the help page and the menu: two waits.)
  PacedRun keyed(dir, "VX7-READ", "Enter \"2\" \"3\"", 300, "Alt-Q Alt-Q", 2);
  EXPECT_EQ(keyed.kept(kTexts), (Kept{{"LOADING DATA...", 300}}));
  EXPECT_EQ(keyed.pc->keysLeft(), 0u);
  EXPECT_EQ(keyed.pc->screens(), plain.pc->screens());
}

// Option 7 without VX7-SORT tries A:, B: and C:, each drawing "LOADING
// DATA..." again: kept once. A key typed into it ends that; the drive
// question empties the type-ahead, so the key is not in its answer.
TEST(PaceRoad, RetriesThatDrawTheSameWordsAreKeptOnce) {
  const std::string dir = package(3, false);
  PacedRun plain(dir, "VX7-READ", "Enter \"7\" Esc \"Q\"");
  EXPECT_EQ(plain.kept(kTexts), (Kept{{"LOADING DATA...", 1500}}));
  EXPECT_TRUE(plain.shown("Which drive is VX7-SORT on?"));
  PacedRun keyed(dir, "VX7-READ", "Enter \"7\" Esc \"Q\"", 300, "\"A\"", 2);
  EXPECT_EQ(keyed.kept(kTexts), (Kept{{"LOADING DATA...", 300}}));
  // Every question as it was without the key: it was not an answer.
  EXPECT_EQ(keyed.pc->screens(), plain.pc->screens());
  EXPECT_EQ(keyed.ran, std::vector<std::string>{"VX7-READ"});
}

// A report of 200 disks to the screen without pause, a page for each disk:
// only "Loading data" is kept, before the destination menu; no page is.
TEST(PaceRoad, AReportsPagesAreNeverKept) {
  const std::string dir = package(200);
  // Sorted by disk name, from the first record to the last, the data file
  // on C:, to the screen, no pause, a new page when the disk changes.
  const std::string keys = "\"3\" Enter Enter Enter \"C\" \"2\" \"N\" \"3\" Enter \"8\"";
  PacedRun run(dir, "VX7-SORT", keys);
  EXPECT_EQ(run.kept(kTexts), (Kept{{"Loading data", 1500}}));
  EXPECT_TRUE(run.shown("DONE"));
}

}  // namespace

