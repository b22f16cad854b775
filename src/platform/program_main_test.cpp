// The start of a program binary, run in a child process with its standard
// files set up as a user might have them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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
  EXPECT_EQ(o.output, "volarix.cfg line 3: sound must be on or off, not \"loud\"\n");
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

}  // namespace
}  // namespace vx
