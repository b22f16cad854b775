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

 private:
  void reapFinished();

  std::string file_;
  std::string command_;
  int fd_ = -1;
  int child_ = -1;
  std::vector<int> finishing_;  // commands whose input is closed, still running
};

}  // namespace vx
