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
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
      std::printf("wait %d bytes %zu\n", ++waits_, out.size());
      if (getenv("VX_SCRIPT_DUMP")) {
        for (unsigned char c : out) {
          if (c < 32 || c > 126) std::printf("\\x%x", c);
          else std::putchar(c);
        }
        std::putchar('\n');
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
    for (const auto& [name, factory] : vxbench::programTable()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fputs("usage: vx-script PROGRAM 'KEYS' [--bytes]\n", stderr);
    return 2;
  }
  const bool bytes = argc > 3 && std::strcmp(argv[3], "--bytes") == 0;
  const bool show = argc > 3 && std::strcmp(argv[3], "--screen") == 0;
  vx::MachineConfig config;
  vx::ConfigError error;
  if (!vx::loadMachineConfig(config, error)) {
    std::fprintf(stderr, "%s\n", vx::describe(error).c_str());
    return 2;
  }
  config.sound = false;
  CountingMachine machine(config, bytes);
  try {
    machine.type(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vx-script: %s\n", e.what());
    return 2;
  }
  const vx::ProgramTable table = vxbench::programTable();
  if (!table.count(argv[1])) {
    std::fprintf(stderr, "vx-script: no program %s in this build\n", argv[1]);
    return 2;
  }
  try {
    vx::runInProcess(machine, table, argv[1]);
  } catch (const vx::ScriptEnd&) {
  }
  if (show) {
    const std::string text = machine.visibleText();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}
