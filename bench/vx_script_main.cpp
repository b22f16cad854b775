// Runs a program of the package in the current folder on a scripted console,
// as the benchmarks need it: the machine from volarix.cfg (or the defaults),
// keys from the command line, hand-overs followed in-process. The run ends
// when the program quits or the keys run out.
//
//   vx-script PROGRAM 'KEYS' [--bytes]
//   vx-script PROGRAM 'KEYS' --screen   prints the visible page at the end
//   vx-script --list          the programs of this build
//
// With --bytes, every wait for a key prints a line "wait N bytes B": what the
// terminal writer would send to bring the terminal to the visible page at
// that point (the first is the full first screen); with VX_SCRIPT_DUMP set
// in the environment the bytes themselves follow each such line.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "bench/bench_programs.h"
#include "platform/ansi_writer.h"
#include "platform/config.h"
#include "platform/program.h"
#include "platform/scripted_machine.h"

namespace {

class CountingMachine : public vx::ScriptedMachine {
 public:
  CountingMachine(const vx::MachineConfig& config, bool count)
      : vx::ScriptedMachine(config), count_(count) {
    writer_.setTerminalSize(25, 80);
  }
  std::optional<vx::Key> waitKey(int timeout_ms) override {
    if (count_) {
      const std::string out = writer_.update(screen());
      std::cout << "wait " << ++waits_ << " bytes " << out.size() << "\n";
      if (getenv("VX_SCRIPT_DUMP")) {
        for (unsigned char c : out) {
          if (c < 32 || c > 126) std::cout << "\\x" << std::hex << int(c) << std::dec;
          else std::cout << c;
        }
        std::cout << "\n";
      }
    }
    return vx::ScriptedMachine::waitKey(timeout_ms);
  }

 private:
  bool count_;
  int waits_ = 0;
  vx::AnsiWriter writer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& [name, factory] : vxbench::programTable()) std::cout << name << "\n";
    return 0;
  }
  if (argc < 3) {
    std::cerr << "usage: vx-script PROGRAM 'KEYS' [--bytes]\n";
    return 2;
  }
  const bool bytes = argc > 3 && std::strcmp(argv[3], "--bytes") == 0;
  const bool show = argc > 3 && std::strcmp(argv[3], "--screen") == 0;
  vx::MachineConfig config;
  vx::ConfigError error;
  if (!vx::loadMachineConfig(config, error)) {
    std::cerr << vx::describe(error) << "\n";
    return 2;
  }
  config.sound = false;
  CountingMachine machine(config, bytes);
  try {
    machine.type(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "vx-script: " << e.what() << "\n";
    return 2;
  }
  const vx::ProgramTable table = vxbench::programTable();
  if (!table.count(argv[1])) {
    std::cerr << "vx-script: no program " << argv[1] << " in this build\n";
    return 2;
  }
  try {
    vx::runInProcess(machine, table, argv[1]);
  } catch (const vx::ScriptEnd&) {
  }
  if (show) std::cout << machine.visibleText();
  return 0;
}
