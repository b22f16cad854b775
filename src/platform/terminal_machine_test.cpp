// The terminal machine in a real terminal: this test program starts itself
// again inside a detached tmux session (the child test below), types keys
// into it with tmux and checks what arrived, what the pane showed, and that
// the terminal settings came back however the child ended.
#include "platform/terminal_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace vx {
namespace {

using vxtest::runCommand;
using vxtest::shellQuote;

// Runs only when started by the parent test, inside tmux.
TEST(TerminalChild, DISABLED_Run) {
  const char* dir = std::getenv("VX_TERM_CHILD_DIR");
  if (!dir) GTEST_SKIP();
  MachineConfig config;
  config.current_dir = dir;
  config.printer_command = std::string("sh -c \"cat >> printed; echo END >> printed\"");
  TerminalMachine m(config);
  std::ofstream(std::string(dir) + "/pid") << getpid() << "\n";
  Screen& s = m.screen();
  s.setColour(14, 1);
  s.clear();
  s.print("READY \x01\x11\x18\x19\x1a\x1b\xc9\xcd\xbb\xdb\xe3");
  std::string names;
  for (;;) {
    s.locate(3, 1);
    s.print(names.substr(0, 80));
    auto k = m.waitKey(-1);
    if (!k) continue;
    if (*k == Key::character('q')) break;
    if (*k == Key::character('!')) *(volatile int*)nullptr = 1;  // a crash
    if (*k == Key::character('p')) m.printerWrite("PRINTED ");
    names += (names.empty() ? "" : " ") + keyName(*k);
    std::ofstream(std::string(dir) + "/keys") << names;
  }
}

class TmuxTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (runCommand("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    dir_ = vxtest::makeTempDir();
    socket_ = "vxterm" + std::to_string(getpid());
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string d = shellQuote(dir_);
    // Under the sanitizers the child's own crash handler must still run, so
    // they are told to leave the crash signals alone.
    const std::string child = "VX_TERM_CHILD_DIR=" + d +
                              " ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_abort=0:"
                              "handle_sigfpe=0:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=0 " +
                              shellQuote(self) +
                              " --gtest_filter=TerminalChild.DISABLED_Run"
                              " --gtest_also_run_disabled_tests 2>stderr";
    const std::string script = "cd " + d + "; stty -a > before; " + child +
                               "; echo $? > status; stty -a > after; sleep 600";
    ASSERT_EQ(tmux("new-session -d -x 80 -y 25 -s t " + shellQuote(script)), 0);
    ASSERT_TRUE(waitFor([&] { return pane().find("READY") != std::string::npos; }))
        << pane();
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
  }

  int tmux(const std::string& args) {
    return runCommand("tmux -L " + socket_ + " -f /dev/null " + args + " >/dev/null 2>&1");
  }
  std::string pane() {
    return vxtest::commandOutput("tmux -L " + socket_ + " capture-pane -p -t t 2>/dev/null");
  }
  std::string file(const char* name) { return vxtest::readHostFile(dir_ + "/" + name); }
  // Waits (up to a generous limit, never a measured time) for a condition.
  template <class F>
  bool waitFor(F done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      usleep(50000);
    }
    return false;
  }
  void expectEndedAndRestored(const std::string& status) {
    ASSERT_TRUE(waitFor([&] { return !file("after").empty(); })) << pane();
    EXPECT_EQ(file("status"), status + "\n");
    EXPECT_EQ(file("before"), file("after"));  // raw mode undone
    // The normal screen is back: the READY line of the alternate one is gone.
    EXPECT_EQ(pane().find("READY"), std::string::npos) << pane();
  }

  std::string dir_, socket_;
};

TEST_F(TmuxTerminal, KeysArriveAsPcKeysAndTheScreenIsDrawn) {
  const std::string first_line = "READY ☺◄↑↓→←╔═╗█π";
  EXPECT_EQ(pane().substr(0, first_line.size()), first_line);
  tmux("send-keys -t t a M-x M-F10 F1 F5 C-Left C-Right Home End C-End IC DC");
  tmux("send-keys -t t PPage NPage C-PPage C-NPage BSpace Enter C-c Up Down Tab");
  const std::string want =
      "a Alt-X Alt-F10 F1 F5 Ctrl-Left Ctrl-Right Home End Ctrl-End Ins Del "
      "PgUp PgDn Ctrl-PgUp Ctrl-PgDn Backspace Enter Ctrl-C Up Down Tab";
  EXPECT_TRUE(waitFor([&] { return file("keys") == want; })) << file("keys");
  tmux("send-keys -t t q");
  expectEndedAndRestored("0");
}

TEST_F(TmuxTerminal, PrintedBytesReachThePrinterCommandWhileTheProgramWaits) {
  tmux("send-keys -t t p");
  // The job ends when the program waits for the next key, not at its end.
  EXPECT_TRUE(waitFor([&] { return file("printed") == "PRINTED END\n"; })) << file("printed");
  tmux("send-keys -t t p q");
  expectEndedAndRestored("0");
  EXPECT_EQ(file("printed"), "PRINTED END\nPRINTED END\n");
}

TEST_F(TmuxTerminal, TerminalComesBackAfterSignals) {
  // Ended from outside; the signal still ends the program as it would.
  ASSERT_TRUE(waitFor([&] { return !file("pid").empty(); }));
  kill(std::atoi(file("pid").c_str()), SIGTERM);
  expectEndedAndRestored("143");
}

TEST_F(TmuxTerminal, TerminalComesBackAfterACrash) {
  tmux("send-keys -t t !");
  expectEndedAndRestored("139");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// What a hand-over passes on comes back whole in the program started: the
// terminal's settings, its stacks, and the characters on view.
TEST(HandOver, ThePassedTerminalComesBackWhole) {
  HandedOverTerminal handed;
  handed.termios.c_lflag = 0x1234;
  handed.termios.c_cc[VMIN] = 1;
  handed.title_saved = true;
  handed.seen = std::string(Screen::kRows * Screen::kCols, ' ');
  handed.seen.replace(11 * 80 + 29, 15, "LOADING DATA...");
  handed.seen[0] = '\0';
  ASSERT_TRUE(passTerminalOn(handed));
  HandedOverTerminal taken;
  ASSERT_TRUE(takeHandedOverTerminal(taken));
  EXPECT_EQ(taken.termios.c_lflag, 0x1234u);
  EXPECT_EQ(taken.termios.c_cc[VMIN], 1);
  EXPECT_TRUE(taken.title_saved);
  EXPECT_FALSE(taken.keys_pushed);
  EXPECT_EQ(taken.seen, handed.seen);
  // Taken once: what the program started starts in turn finds none.
  EXPECT_FALSE(takeHandedOverTerminal(taken));
  // Without the characters (or with broken ones) the rest still stands.
  handed.seen.clear();
  ASSERT_TRUE(passTerminalOn(handed));
  ASSERT_TRUE(takeHandedOverTerminal(taken));
  EXPECT_TRUE(taken.seen.empty());
  EXPECT_TRUE(taken.title_saved);
}

}  // namespace
}  // namespace vx
