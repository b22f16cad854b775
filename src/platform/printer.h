// The parallel printer as a byte sink: appended to a file, or piped to a
// command (run without a shell). Bytes pass unchanged.
#pragma once

#include <string>
#include <vector>

#include "platform/config.h"

namespace vx {

class PrinterSink {
 public:
  explicit PrinterSink(const MachineConfig& config);
  ~PrinterSink();
  PrinterSink(const PrinterSink&) = delete;
  PrinterSink& operator=(const PrinterSink&) = delete;
  // False when the bytes could not be delivered.
  bool write(const std::string& bytes);
  // Ends the job now under way: a piped command's input is closed, so that
  // a spooler (lpr) prints what it was given without waiting for the end of
  // the run; the next write starts the command again. Does not wait for the
  // command to finish.
  void endJob();
  // Ends the job and waits for every command started to finish.
  void close();
  // Ends the job under way, waits for its command (up to wait_ms) and says
  // why the job did not print: "printer command \"lpr -o raw\": No such
  // file or directory", "printer command \"lpr\" ended with status 1",
  // "PRINTER.PRN: Permission denied". "" when everything printed, or a
  // command is still at work after wait_ms.
  std::string finishJob(int wait_ms = 5000);

 private:
  struct Job {
    int pid = -1;
    int exec_error_fd = -1;  // gives errno when the command could not be started
  };
  void reapFinished();
  // The outcome of a job that has ended (its status from waitpid).
  void noteEnded(Job& job, int status);

  std::string file_;
  std::string command_;
  int fd_ = -1;
  Job child_;
  std::vector<Job> finishing_;  // commands whose input is closed, still running
  std::string problem_;         // the first failure since the last finishJob
};

}  // namespace vx
