// The parallel printer as a byte sink: appended to a file, or piped to a
// command (run without a shell). Bytes pass unchanged.
#pragma once

#include <string>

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
  // Ends a piped command's input (the job is printed), closes a file.
  void close();

 private:
  std::string file_;
  std::string command_;
  int fd_ = -1;
  int child_ = -1;
};

}  // namespace vx
