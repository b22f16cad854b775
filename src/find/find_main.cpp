// VX7-FIND. In a terminal it runs on the PC's screen and leaves the listing
// on the terminal when it ends; with its input or output redirected it reads
// its answers as lines and writes the listing as lines.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "find/find_program.h"
#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "platform/terminal_machine.h"

namespace {

// The rows of the visible page as UTF-8, trailing blanks and empty rows left off.
std::vector<std::string> screenRows(const vx::Screen& s) {
  std::vector<std::string> rows;
  for (int r = 1; r <= vx::Screen::kRows; ++r) {
    std::string text = s.rowText(s.visiblePage(), r);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    std::string utf8;
    for (unsigned char c : text) vx::appendUtf8(utf8, vx::cp437ToUnicode(c));
    rows.push_back(utf8);
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace

int main() {
  vx::MachineConfig config;
  vx::ConfigError error;
  if (!vx::loadMachineConfig(config, error)) {
    std::cerr << vx::describe(error) << "\n";
    return 2;
  }

  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    std::vector<std::string> rows;
    bool gave_up = false;
    {
      vx::TerminalMachine machine(config);
      vx::FindOnMachine program(machine);
      program.run();
      gave_up = program.gaveUp();
      rows = screenRows(machine.screen());
    }  // the terminal is given back here
    for (const std::string& row : rows) std::cout << row << "\n";
    std::cout.flush();
    if (gave_up) {
      std::cerr << "VX7-FIND: stopped by Ctrl-C.\n";
      return 130;
    }
    return 0;
  }

  vx::DriveTable drives(config);
  vx::StreamConsole console(std::cin, std::cout, !::isatty(STDIN_FILENO));
  vx::FindProgram program(drives, console);
  program.run();
  console.finish();
  if (program.gaveUp()) {
    std::cerr << "VX7-FIND: the input ended before a question was answered.\n";
    return 1;
  }
  return 0;
}
