// The start of a program binary, run in a child process with its standard
// files set up as a user might have them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/ctrl_break.h"
#include "platform/program.h"
#include "support/test_support.h"

namespace vx {
namespace {

class Mark : public Program {
 public:
  void run() override { std::fputs("RAN", stderr); }
};

// Marks its run, then starts NEXT.EXE of the current drive as a hand-over does.
class HandsOver : public Program {
 public:
  explicit HandsOver(Machine& machine) : machine_(machine) {}
  void run() override {
    std::fputs(machine_.startProgram("NEXT.EXE") ? "RAN, NEXT FOUND|" : "RAN, NO NEXT|", stderr);
  }

 private:
  Machine& machine_;
};

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs programMain in a child whose current folder holds `cfg` (none when
// null), with standard input a terminal or /dev/null and standard output a
// terminal or a pipe. The program is Mark unless a factory is given; the
// folder is handed to `prepare` first.
Outcome runMain(const char* cfg, bool tty_in, bool tty_out,
                ProgramFactory factory = nullptr,
                const std::function<void(const std::string&)>& prepare = nullptr) {
  const std::string dir = vxtest::makeTempDir();
  if (cfg) vxtest::writeHostFile(dir + "/volarix.cfg", cfg);
  if (prepare) prepare(dir);
  if (!factory) factory = [](Machine&) { return std::make_unique<Mark>(); };
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    int null = open("/dev/null", O_RDONLY);
    dup2(tty_in ? slave : null, 0);
    dup2(tty_out ? slave : out[1], 1);
    dup2(out[1], 2);
    int rc = programMain(factory);
    std::fflush(nullptr);
    _exit(rc);
  }
  close(out[1]);
  close(slave);
  Outcome o;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) o.output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(ProgramMain, RunsOnlyInATerminal) {
  const std::string refusal =
      "VOLARIX needs a terminal: start it with its input and output on one, not redirected.\n";
  const struct {
    bool tty_in, tty_out;
    int status;
    std::string output;  // no screen is drawn into a file or a pipe
  } cases[] = {
      {false, false, 1, refusal},
      {true, false, 1, refusal},
      {false, true, 1, refusal},
      {true, true, 0, "RAN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "input tty " << c.tty_in << ", output tty " << c.tty_out);
    Outcome o = runMain(nullptr, c.tty_in, c.tty_out);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.output, c.output);
  }
}

TEST(ProgramMain, ABadConfigurationLineStopsTheStartWithItsNumber) {
  Outcome o = runMain("# the PC\nA: = disks/a.img\nsound = loud\n", true, true);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.output, "volarix.cfg line 3: sound must be on, off or wav:FILE, not \"loud\"\n");
}

// The hand-over for real: the program file started replaces the process
// (execv) once the terminal has been given back, with no arguments, in the
// same current folder.
TEST(ProgramMain, AHandOverStartsTheNextProgramFile) {
  const std::string script =
      "#!/bin/sh\nprintf 'NEXT RAN with %s arguments in %s' \"$#\" \"$(basename \"$PWD\")\" >&2\n";
  struct Case {
    const char* what;
    const char* file;  // NEXT.EXE's contents, or null for none
    int mode;
    int status;
    std::string output;  // before the folder's name
  } cases[] = {
      {"started", "script", 0755, 0, "RAN, NEXT FOUND|NEXT RAN with 0 arguments in "},
      {"no such program file", nullptr, 0, 0, "RAN, NO NEXT|"},
      {"a file that cannot be run", "script", 0644, 1, "RAN, NEXT FOUND|Could not start "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder;
    Outcome o = runMain(
        nullptr, true, true, [](Machine& m) { return std::make_unique<HandsOver>(m); },
        [&](const std::string& dir) {
          folder = dir;
          if (!c.file) return;
          vxtest::writeHostFile(dir + "/NEXT.EXE", script);
          ASSERT_EQ(chmod((dir + "/NEXT.EXE").c_str(), static_cast<mode_t>(c.mode)), 0);
        });
    EXPECT_EQ(o.status, c.status);
    ASSERT_GE(o.output.size(), c.output.size()) << o.output;
    EXPECT_EQ(o.output.substr(0, c.output.size()), c.output) << o.output;
    if (c.status == 0 && c.file) {
      EXPECT_EQ(o.output.substr(c.output.size()), folder.substr(folder.rfind('/') + 1));
    }
    if (c.status == 1) {
      EXPECT_NE(o.output.find("NEXT.EXE: Permission denied"), std::string::npos) << o.output;
    }
  }
}


// A program caught in a loop with no other way out, ended by Ctrl-C typed on
// the terminal: the terminal gets its modes back, the reason is the one line
// on standard error, and the status is 1.
class Stuck : public Program {
 public:
  explicit Stuck(Machine& m) : m_(m) {}
  void run() override {
    BreakScope scope(m_, "VX7-TEST: the file was not found on any drive.");
    for (;;)
      if (auto k = m_.waitKey(1000)) checkBreak(m_, *k);
  }

 private:
  Machine& m_;
};

TEST(ProgramMain, CtrlCInALoopWithoutExitEndsWithTheReasonAndTheTerminalBack) {
  const std::string dir = vxtest::makeTempDir();
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err[1], 2);
    ProgramFactory factory = [](Machine& m) { return std::make_unique<Stuck>(m); };
    int rc = programMain(factory);
    std::fflush(nullptr);
    _exit(rc);
  }
  close(err[1]);
  // Ctrl-C once the terminal is in raw mode (the alternate screen is on).
  std::string shown;
  char buf[4096];
  for (int i = 0; i < 500 && shown.find("\x1b[?1049h") == std::string::npos; ++i) {
    struct pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) shown.append(buf, static_cast<size_t>(n));
    }
  }
  ASSERT_NE(shown.find("\x1b[?1049h"), std::string::npos) << "the program never took the terminal";
  ASSERT_EQ(write(master, "\x03", 1), 1);
  std::string output;
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  close(slave);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(output, "VX7-TEST: the file was not found on any drive.\n");
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace vx
