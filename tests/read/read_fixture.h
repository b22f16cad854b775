// Drives VX7-READ by keys in a temporary package folder.
//
//   ReadFixture f;
//   f.mapDrive('A', image_path);
//   auto& pc = f.run(ReadFixture::kNewCatalogue + " \"1\" \"A\" ...");
//   EXPECT_EQ(f.row(12, 15, 60), ...);
//   EXPECT_EQ(f.file("VX7-FILE.DTA"), expected_bytes);
#pragma once

#include <memory>
#include <string>

#include "common/parameters.h"
#include "platform/ctrl_break.h"
#include "platform/scripted_machine.h"
#include "read/disk_read_program.h"
#include "support/test_support.h"

namespace vxtest {

struct ReadFixture {
  // Start-up keys: Esc at the index question (new catalogue), Enter at the
  // help page. With an index already there, kStart alone.
  static inline const std::string kNewCatalogue = "Esc Enter";
  static inline const std::string kStart = "Enter";

  std::string dir;  // the current drive: a fresh package folder
  vx::MachineConfig config;
  vx::Parameters params = defaultParameters();
  std::unique_ptr<vx::ScriptedMachine> machine;

  ReadFixture() {
    dir = makeTempDir();
    config.current_dir = dir;
    config.printer_file = dir + "/PRINTER.PRN";
  }

  // Built-in names, no printer codes, white on black with highlight 15.
  static vx::Parameters defaultParameters() {
    vx::Parameters p = vx::Parameters::builtIn();
    p.item(vx::kCode15cpi) = "";
    p.item(vx::kForegroundNumber) = " 7";
    p.item(vx::kBackgroundNumber) = " 0";
    p.item(vx::kHighlightNumber) = "15";
    return p;
  }

  void writeParameters() {
    writeHostFile(dir + "/VX7-PGM.DTA", vx::formatParameterFile(params));
  }
  void mapDrive(char letter, const std::string& host_path) { config.drives[letter] = host_path; }

  // Runs VX7-READ with the keys until they run out (or the program ends).
  // VX7-PGM.DTA is written from `params` first unless write_parameters is
  // false. Each run is a fresh machine and a fresh program; files stay.
  vx::ScriptedMachine& run(const std::string& script, bool write_parameters = true) {
    if (write_parameters) writeParameters();
    machine = std::make_unique<vx::ScriptedMachine>(config);
    machine->setPrinterFails(printer_fails);
    machine->setPrinterJobProblem(printer_problem);
    machine->type(script);
    ended_by_script = false;
    break_reason.clear();
    try {
      vx::DiskReadProgram program(*machine);
      program.run();
    } catch (const vx::ScriptEnd&) {
      ended_by_script = true;
    } catch (const vx::ProgramBreak& b) {
      break_reason = b.what();
    }
    return *machine;
  }

  // Host file in the package folder ("" when missing).
  std::string file(const std::string& name) const { return readHostFile(dir + "/" + name); }

  // Text of a row of the visible page, columns from..to (1-based).
  std::string row(int r, int from = 1, int to = 80) const {
    const vx::Screen& s = machine->screen();
    return s.rowText(s.visiblePage(), r, from, to);
  }
  // Attribute of one cell of the visible page.
  int attr(int r, int c) const {
    const vx::Screen& s = machine->screen();
    return s.cell(s.visiblePage(), r, c).attr;
  }

  bool ended_by_script = false;
  std::string break_reason;  // set when Ctrl-Break ended the run
  bool printer_fails = false;
  std::string printer_problem;  // what the end of the next print job reports  // the next runs have a printer that takes nothing
};

}  // namespace vxtest
