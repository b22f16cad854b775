/*
 * Checks that break keys throw only while a BreakScope is open, and that such a throw ends a whole
 * in-process run with the scope's reason. The first two tests call the key functions directly; the
 * last runs Stuck on a scripted machine and looks at what is left afterwards.
 */
#include "platform/ctrl_break.h"

#include <gtest/gtest.h>

#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace vx {
namespace {

TEST(CtrlBreak, OnlyInsideAScopeDoBreakKeysEndTheProgram) {
  ScriptedMachine m;
  const Key ctrl_c = Key::character(3), ctrl_break = Key::ctrlBreak();
  EXPECT_NO_THROW(checkBreak(m, ctrl_c));
  EXPECT_NO_THROW(checkBreak(m, ctrl_break));
  {
    BreakScope outer(m, "OUTER: why");
    // Ordinary keys must pass even with a scope open; character 4 is the direct neighbour of
    // Ctrl-C's 3.
    for (Key k : {Key::character('a'), Key::character(27), Key::character(13), Key::ext(72),
                  Key::character(4)})
      EXPECT_NO_THROW(checkBreak(m, k)) << keyName(k);
    {
      BreakScope inner(m, "INNER: why");
      try {
        checkBreak(m, ctrl_break);
        ADD_FAILURE() << "Ctrl-Break passed";
      } catch (const ProgramBreak& b) {
        EXPECT_STREQ(b.what(), "INNER: why");
      }
    }
    try {
      // The inner scope was left by an exception's normal handling, and the outer reason must be
      // back in force.
      checkBreak(m, ctrl_c);
      ADD_FAILURE() << "Ctrl-C passed";
    } catch (const ProgramBreak& b) {
      EXPECT_STREQ(b.what(), "OUTER: why");
    }
  }
  EXPECT_EQ(m.breakReason(), "");
  EXPECT_NO_THROW(checkBreak(m, ctrl_c));
}

TEST(CtrlBreak, KeyNamesForScripts) {
  Key k;
  ASSERT_TRUE(parseKeyName("Ctrl-Break", k));
  EXPECT_EQ(k, Key::ctrlBreak());
  EXPECT_EQ(keyName(Key::ctrlBreak()), "Ctrl-Break");
  EXPECT_TRUE(isBreakKey(k));
  EXPECT_FALSE(isBreakKey(Key::ext(scan::kUp)));
}

// A program waiting in a loop with no other way out; it has a file open
// (here, a flag its destruction clears) and has started another program.
class Stuck : public Program {
 public:
  // The flag belongs to the test, so it can still be read after the program object is destroyed.
  Stuck(Machine& m, bool& alive) : m_(m), alive_(alive) { alive_ = true; }
  ~Stuck() override { alive_ = false; }
  void run() override {
    // Leaves a program pending before the loop begins, so the test can see that the break drops
    // it.
    EXPECT_TRUE(m_.startProgram("NEXT.EXE"));
    BreakScope scope(m_, "STUCK: the file was not found on any drive.");
    for (;;)
      if (auto k = m_.waitKey(100)) checkBreak(m_, *k);
  }

 private:
  Machine& m_;
  bool& alive_;
};

TEST(CtrlBreak, EndsTheRunInProcessWithItsReason) {
  for (const char* key : {"Ctrl-C", "Ctrl-Break"}) {
    SCOPED_TRACE(key);
    MachineConfig config;
    config.current_dir = vxtest::makeTempDir();
    // The file must exist in the current folder for Stuck's startProgram to succeed.
    vxtest::writeHostFile(config.current_dir + "/NEXT.EXE", "");
    ScriptedMachine m(config);
    // The first two keys are no break keys and keep the loop going; the third ends it, so no key
    // may be left over.
    m.type(std::string("\"x\" Enter ") + key);
    bool alive = false;
    ProgramTable table{{"STUCK", [&](Machine& mm) { return std::make_unique<Stuck>(mm, alive); }}};
    std::vector<std::string> ran;
    EXPECT_EQ(runInProcess(m, table, "STUCK", &ran), "STUCK: the file was not found on any drive.");
    EXPECT_FALSE(alive) << "the program's state is gone";
    EXPECT_FALSE(m.pendingProgram()) << "nothing is started after a break";
    EXPECT_EQ(ran, std::vector<std::string>{"STUCK"});
    EXPECT_EQ(m.breakReason(), "");
    EXPECT_EQ(m.keysLeft(), 0u);
  }
}

}  // namespace
}  // namespace vx
