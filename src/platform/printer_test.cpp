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
