// volarix.cfg: what the PC has. Lines "X: = path", "current = X:",
// "printer = file" or "printer = | command args", "sound = on|off|wav:FILE",
// "display = colour|mono", "dos = 1|2", "pace = seconds"; "#" starts a
// comment; blank lines are ignored. Relative paths are taken from the
// folder that holds the file.
//
// The folder the programs start in is a lettered drive, as the hard disk of
// a PC is, and the current drive: C:, or when a line maps C: itself the
// first letter after it that no line maps. "current = X:" names the current
// drive's letter instead; when no line maps that letter, the start folder is
// that drive.
#pragma once

#include <map>
#include <string>

namespace vx {

struct MachineConfig {
  std::map<char, std::string> drives;  // 'A'..'Z' -> host path (absolute)
  std::string current_dir;             // the start folder (host path)
  // Letter of the current drive (the drive of names without a letter):
  // the start folder, unless a drive line maps the letter.
  char current_drive = 'C';
  std::string printer_file;            // appended to, when no command
  std::string printer_command;         // run without a shell, bytes to stdin
  bool sound = true;                   // false: "sound = off"
  std::string sound_wav;               // "sound = wav:FILE": the file (absolute)
  bool mono = false;  // true too where NO_COLOR is set and no display line says
  int dos = 2;
  // How long text that is about to be cleared before the user could read it
  // stays on view, in milliseconds ("pace = 1.5" in seconds; 0 for none).
  static constexpr int kDefaultPaceMs = 1500;
  int pace_ms = kDefaultPaceMs;
};

struct ConfigError {
  int line = 0;  // 0 when the file as a whole could not be read
  std::string message;
  // The file's path when it is not the volarix.cfg of the current directory,
  // so that the user knows which file to mend.
  std::string file;
};

// Parses the text of a volarix.cfg. base_dir is its folder.
bool parseMachineConfig(const std::string& text, const std::string& base_dir,
                        MachineConfig& out, ConfigError& error);

// Finds volarix.cfg in the current directory, else in
// $XDG_CONFIG_HOME/volarix/ (or ~/.config/volarix/). A missing file gives the
// defaults: the current directory as the current drive C:, no other drive,
// PRINTER.PRN in the current directory, DOS 2, colour display.
bool loadMachineConfig(MachineConfig& out, ConfigError& error);

// "volarix.cfg line 3: ..." for the user (the full path when the file was
// found elsewhere).
std::string describe(const ConfigError& error);

}  // namespace vx
