#include "platform/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

namespace {
std::string allBytes() {
  std::string b;
  for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
  return b;
}
}  // namespace

TEST(Printer, AppendsBytesUnchangedToAFile) {
  std::string dir = makeTempDir();
  MachineConfig config;
  config.printer_file = dir + "/PRINTER.PRN";
  writeHostFile(config.printer_file, "earlier job\r\n");
  {
    PrinterSink p(config);
    EXPECT_TRUE(p.write("\x1b" "E"));
    EXPECT_TRUE(p.write(allBytes()));
    p.close();
    EXPECT_TRUE(p.write("after"));  // the file opens again
  }
  EXPECT_EQ(readHostFile(config.printer_file), "earlier job\r\n\x1b" "E" + allBytes() + "after");

  config.printer_file = dir + "/no/such/folder/P.PRN";
  PrinterSink bad(config);
  EXPECT_FALSE(bad.write("x"));
}

TEST(Printer, PipesToACommandWithoutAShell) {
  std::string dir = makeTempDir();
  MachineConfig config;
  // Quoting splits the words; nothing is expanded ($HOME stays as typed).
  config.printer_command = "dd status=none 'of=" + dir + "/job $HOME.prn'";
  {
    PrinterSink p(config);
    EXPECT_TRUE(p.write("line 1\r\n"));
    EXPECT_TRUE(p.write(allBytes()));
    p.close();  // waits for the command, so the file is complete now
    EXPECT_EQ(readHostFile(dir + "/job $HOME.prn"), "line 1\r\n" + allBytes());
  }

  config.printer_command = "sh -c \"cat > '" + dir + "/via-cat.prn'\"";
  {
    PrinterSink p(config);
    EXPECT_TRUE(p.write("cat job"));
  }  // the destructor ends the job
  EXPECT_EQ(readHostFile(dir + "/via-cat.prn"), "cat job");
}

// A spooler prints a job when its input ends; each job ended is handed over
// at once, and the next write starts the command again.
TEST(Printer, EndingAJobHandsItToTheCommandAtOnce) {
  std::string dir = makeTempDir();
  MachineConfig config;
  config.printer_command = "sh -c \"cat >> '" + dir + "/jobs.prn'; echo END >> '" + dir + "/jobs.prn'\"";
  PrinterSink p(config);
  EXPECT_TRUE(p.write("one "));
  p.endJob();  // the command sees the end of its input without close()
  for (int i = 0; i < 400 && readHostFile(dir + "/jobs.prn") != "one END\n"; ++i) usleep(50000);
  EXPECT_EQ(readHostFile(dir + "/jobs.prn"), "one END\n");
  EXPECT_TRUE(p.write("two "));
  p.endJob();
  p.endJob();  // no job under way: nothing happens
  p.close();
  EXPECT_EQ(readHostFile(dir + "/jobs.prn"), "one END\ntwo END\n");
}

TEST(Printer, ACommandThatIsMissingOrGoneFailsWithoutKillingUs) {
  MachineConfig config;
  config.printer_command = "/nonexistent/printer-program -x";
  PrinterSink missing(config);
  std::string big(1 << 20, 'x');  // more than a pipe holds
  EXPECT_FALSE(missing.write(big));
  missing.close();

  config.printer_command = "true";
  PrinterSink gone(config);
  EXPECT_FALSE(gone.write(big));
  EXPECT_FALSE(gone.write("more"));
}

// After a job the printer says why it did not print: the command, and its
// exit status or the error that kept it from starting; the file printer its
// file and the host's reason. A job that printed says nothing.
TEST(Printer, AFailedJobIsReportedWithTheCommandAndItsStatus) {
  std::string dir = makeTempDir();
  struct Case {
    std::string command;
    std::string problem;
  } cases[] = {
      {"/bin/false", "printer command \"/bin/false\" ended with status 1"},
      {"sh -c 'cat >/dev/null; exit 3'", "printer command \"sh -c 'cat >/dev/null; exit 3'\" ended with status 3"},
      {"/nonexistent/printer-program -x",
       "printer command \"/nonexistent/printer-program -x\": No such file or directory"},
      {"vx-no-such-printer-command", "printer command \"vx-no-such-printer-command\": No such file or directory"},
      {"sh -c 'kill -9 $$'", "printer command \"sh -c 'kill -9 $$'\" was ended by signal 9"},
      {"sh -c 'cat > " + dir + "/ok.prn'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    MachineConfig config;
    config.printer_command = c.command;
    PrinterSink p(config);
    p.write("a page\r\n");  // may pass: the pipe takes it before the command ends
    EXPECT_EQ(p.finishJob(), c.problem);
    EXPECT_EQ(p.finishJob(), "") << "a problem is told once";
  }
  EXPECT_EQ(readHostFile(dir + "/ok.prn"), "a page\r\n");

  // A job ended while the program waited for a key is still reported.
  MachineConfig config;
  config.printer_command = "/bin/false";
  PrinterSink p(config);
  p.write("x");
  p.endJob();
  usleep(200000);
  EXPECT_EQ(p.finishJob(), "printer command \"/bin/false\" ended with status 1");

  config.printer_command.clear();
  config.printer_file = dir + "/no/such/folder/P.PRN";
  PrinterSink file(config);
  EXPECT_FALSE(file.write("x"));
  EXPECT_EQ(file.finishJob(), dir + "/no/such/folder/P.PRN: No such file or directory");
  EXPECT_EQ(file.finishJob(), "");
}
