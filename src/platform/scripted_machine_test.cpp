#include "platform/scripted_machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/program.h"
#include "support/test_support.h"

namespace vx {
namespace {

TEST(ScriptedMachine, TypesStringsKeysLocksAndTypeAhead) {
  ScriptedMachine pc;
  pc.type("\"a\\\"b\" Enter Alt-C CapsLock ~\"x\" Esc");
  EXPECT_EQ(pc.waitKey(0), Key::character('a'));
  EXPECT_EQ(pc.waitKey(0), Key::character('"'));
  EXPECT_EQ(pc.waitKey(0), Key::character('b'));
  EXPECT_EQ(pc.waitKey(0), Key::character(13));
  // Alt-C is next but was not marked with "~", so the poll leaves it for the following wait.
  EXPECT_EQ(pc.pollKey(), std::nullopt);  // nothing typed ahead yet
  EXPECT_EQ(pc.waitKey(0), Key::ext(46));
  EXPECT_EQ(pc.waitKey(0), std::nullopt);  // Caps Lock went on
  EXPECT_EQ(pc.lockFlags(), 0x40);
  EXPECT_EQ(pc.pollKey(), Key::character('x'));
  EXPECT_EQ(pc.waitKey(0), Key::character(27));
  EXPECT_THROW(pc.waitKey(0), ScriptEnd);
  EXPECT_THROW(pc.type("Hyper-Q"), std::invalid_argument);
}

TEST(ScriptedMachine, LogsTonesAndCollectsPrinterBytes) {
  ScriptedMachine pc;
  pc.tone(37, 1);
  pc.tone(400, 0.3);
  pc.beep();
  // The literal is split because E is a hex digit: written in one piece, "\x1bE" would be read as
  // a single escape.
  pc.printerWrite(std::string("\x1b" "E", 2));
  EXPECT_EQ(pc.speakerLog(), (std::vector<std::string>{"tone 37 1", "tone 400 0.3", "beep"}));
  EXPECT_EQ(pc.printed(), std::string("\x1b" "E", 2));
}

// Two small programs that hand over to each other through program files on
// the current drive, as the package's programs do.
struct Hop : Program {
  Hop(Machine& m, std::string next, int* runs) : pc(m), next(std::move(next)), runs(runs) {}
  void run() override {
    ++*runs;
    pc.screen().print("x");
    // The counter lives outside the program because each hand-over builds a new Hop. The limit of
    // 4 ends what would otherwise be an endless ring between the two.
    if (*runs < 4 && !next.empty()) pc.startProgram(next);
  }
  Machine& pc;
  std::string next;
  int* runs;
};

TEST(RunInProcess, FollowsHandOversWithFreshProgramsAndLinks) {
  std::string dir = vxtest::makeTempDir();
  vxtest::writeHostFile(dir + "/ONE.EXE", "");
  std::filesystem::create_symlink(dir + "/ONE.EXE", dir + "/OTHER.EXE");
  vxtest::writeHostFile(dir + "/TWO.EXE", "");
  MachineConfig config;
  config.current_dir = dir;
  ScriptedMachine pc(config);
  int runs = 0;
  ProgramTable table{
      {"ONE", [&](Machine& m) { return std::make_unique<Hop>(m, "TWO.EXE", &runs); }},
      {"TWO", [&](Machine& m) { return std::make_unique<Hop>(m, "OTHER.EXE", &runs); }},
  };
  std::vector<std::string> ran;
  runInProcess(pc, table, "ONE", &ran);
  EXPECT_EQ(ran, (std::vector<std::string>{"ONE", "TWO", "ONE", "TWO"}));
  EXPECT_FALSE(pc.startProgram("MISSING.EXE"));
  // Each starts on a screen of its own, as after a real hand-over: the last
  // one's screen holds its own "x" only.
  EXPECT_EQ(pc.screen().rowText(0, 1, 1, 4), "x   ");
}

}  // namespace
}  // namespace vx
