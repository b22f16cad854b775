#include "platform/program.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/ctrl_break.h"

namespace vx {

namespace {

std::string programName(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return stem;
}

const ProgramFactory* lookUp(const ProgramTable& table, const std::string& host_path) {
  auto it = table.find(programName(host_path));
  if (it != table.end()) return &it->second;
  std::error_code ec;
  auto target = std::filesystem::read_symlink(host_path, ec);
  if (!ec) {
    it = table.find(programName(target.string()));
    if (it != table.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

std::string runInProcess(Machine& machine, const ProgramTable& table, const std::string& first,
                         std::vector<std::string>* ran) {
  auto it = table.find(first);
  if (it == table.end()) return "";
  const ProgramFactory* factory = &it->second;
  std::string name = first;
  bool first_program = true;
  while (factory) {
    if (ran) ran->push_back(name);
    machine.clearPendingProgram();
    // Each program after the first starts as a program started by a real
    // hand-over does: on a screen of its own, the terminal still showing
    // what the one before left.
    if (!first_program) machine.newProgramScreen();
    first_program = false;
    // The program's whole state goes at the end of the try block, or as
    // Ctrl-Break unwinds it.
    try {
      std::unique_ptr<Program> program = (*factory)(machine);
      program->run();
      // What the program showed last stays on view for the pace before the
      // next program (or the end) replaces it.
      machine.pace();
    } catch (const ProgramBreak& b) {
      machine.clearPendingProgram();
      machine.files().unlockAll();
      return b.what();
    } catch (...) {
      // A test's key script ran out: the run ends, and with it its locks.
      machine.files().unlockAll();
      throw;
    }
    if (!machine.pendingProgram()) {
      machine.files().unlockAll();
      return "";
    }
    const std::string path = *machine.pendingProgram();
    factory = lookUp(table, path);
    name = programName(path);
    if (factory) {
      auto found = table.find(name);
      if (found == table.end()) {
        std::error_code ec;
        name = programName(std::filesystem::read_symlink(path, ec).string());
      }
    }
  }
  machine.files().unlockAll();
  return "";
}

}  // namespace vx
