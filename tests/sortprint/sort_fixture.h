// Drives VX7-SORT by keys in a temporary package folder, with catalogues
// written by hand as 82-byte lines.
//
//   SortFixture f;
//   f.writeCatalogue({rec("A       .COM", "DISK1", ...), ...});
//   f.run("\"3\" Enter Enter ...");
//   EXPECT_EQ(f.row(12, 34, 45), "Loading data");
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ctrl_break.h"
#include "platform/program.h"
#include "platform/scripted_machine.h"
#include "sortprint/sort_program.h"
#include "support/test_support.h"

namespace vxtest {

inline std::string pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, std::min(s.size(), width));
  out.resize(width, ' ');
  return out;
}

// One catalogue record, fields padded by hand to their widths.
inline std::string rec(const std::string& file12, const std::string& disk,
                       const std::string& category = "", const std::string& description = "",
                       const std::string& date = "03/05/85", const std::string& size6 = "   100") {
  return pad(file12, 12) + pad(disk, 8) + pad(category, 10) + pad(description, 36) +
         pad(date, 8) + pad(size6, 6) + "\r\n";
}

// "\" + character 26 + 78 blanks + CR LF, as an addition ends the file.
inline std::string endMarker() { return std::string("\\\x1a") + std::string(78, ' ') + "\r\n"; }

// The 48 lines of a parameter file: built-in names, no printer codes, the
// given colours; codes[0..4] are the 15cpi, 12cpi, 10cpi, 8lpi, 6lpi codes.
inline std::string parameterFile(const std::string& fg = "7", const std::string& bg = "0",
                                 const std::string& hl = "15",
                                 const std::vector<std::string>& codes = {"", "", "", "", ""},
                                 const std::string& data_drive = "",
                                 const std::string& program_drive = "") {
  std::vector<std::string> items = {"VX7-READ", "VX7-CAT", "VX7-SORT", "VX7-FIND", "VX7-FILE",
                                    "VX7"};
  for (const std::string& c : codes) items.push_back(c);
  items.push_back(program_drive);
  items.push_back(data_drive);
  items.push_back(fg);
  items.push_back(bg);
  items.push_back(hl);
  while (items.size() < 48) items.push_back("");
  std::string out;
  for (const std::string& i : items) out += "\"" + i + "\"\r\n";
  return out;
}

struct SortFixture {
  std::string dir;  // the current drive: a fresh package folder
  vx::MachineConfig config;
  std::string parameters = parameterFile();
  std::unique_ptr<vx::ScriptedMachine> machine;
  bool ended_by_script = false;
  std::string break_reason;  // why Ctrl-C ended a loop with no other exit
  bool printer_fails = false;
  // What the end of the next print job reports (a printer command that failed).
  std::string printer_job_problem;
  std::vector<std::string> ran;  // programs run, for hand-over roads

  SortFixture() {
    dir = makeTempDir();
    config.current_dir = dir;
    config.printer_file = dir + "/PRINTER.PRN";
  }

  void writeCatalogue(const std::vector<std::string>& records, const std::string& name = "VX7-FILE",
                      const std::string& index = "", bool end_marker = true) {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    if (end_marker) bytes += endMarker();
    writeHostFile(dir + "/" + name + ".DTA", bytes);
    writeHostFile(dir + "/" + name + ".DT2", index.empty() ? "1\r\n0\r\n\"X\"\r\n" : index);
  }

  vx::ScriptedMachine& newMachine(const std::string& script) {
    if (!parameters.empty()) writeHostFile(dir + "/VX7-PGM.DTA", parameters);
    machine = std::make_unique<vx::ScriptedMachine>(config);
    machine->setPrinterFails(printer_fails);
    machine->setPrinterJobProblem(printer_job_problem);
    machine->type(script);
    ended_by_script = false;
    return *machine;
  }

  // Runs VX7-SORT until the keys run out or the program ends.
  vx::ScriptedMachine& run(const std::string& script) {
    newMachine(script);
    break_reason.clear();
    try {
      vx::SortPrintProgram program(*machine);
      program.run();
    } catch (const vx::ScriptEnd&) {
      ended_by_script = true;
    } catch (const vx::ProgramBreak& b) {
      break_reason = b.what();
    }
    return *machine;
  }

  // Runs the programs of a table from VX7-SORT on, as hand-overs chain them.
  vx::ScriptedMachine& runRoad(const std::string& script, const vx::ProgramTable& table) {
    newMachine(script);
    ran.clear();
    try {
      vx::runInProcess(*machine, table, "VX7-SORT", &ran);
    } catch (const vx::ScriptEnd&) {
      ended_by_script = true;
    }
    return *machine;
  }

  std::string file(const std::string& name) const { return readHostFile(dir + "/" + name); }
  bool has(const std::string& name) const { return hostFileExists(dir + "/" + name); }

  std::string row(int r, int from = 1, int to = 80) const {
    const vx::Screen& s = machine->screen();
    return s.rowText(s.visiblePage(), r, from, to);
  }
  // The text at row, col as long as `like`.
  std::string at(int r, int c, const std::string& like) const {
    return row(r, c, c + static_cast<int>(like.size()) - 1);
  }
  int attr(int r, int c) const {
    const vx::Screen& s = machine->screen();
    return s.cell(s.visiblePage(), r, c).attr;
  }
  size_t keysLeft() const { return machine->keysLeft(); }
};

}  // namespace vxtest
