// A machine for tests: keys come from a script, the clock is virtual, tones
// are logged instead of played, printer bytes are collected, and the drives
// are real host folders and image files. When the script runs out, the next
// wait for a key throws ScriptEnd, which ends the run.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/config.h"
#include "platform/drives.h"
#include "platform/machine.h"

namespace vx {

struct ScriptEnd : std::runtime_error {
  ScriptEnd() : std::runtime_error("key script ran out") {}
  explicit ScriptEnd(const char* why) : std::runtime_error(why) {}
};

// Thrown at the first wait for a key after a FaultInjector cut the run off
// (ground/fault_injection.h): the run ends as if killed at the cut.
struct RunCutOff : ScriptEnd {
  RunCutOff() : ScriptEnd("run cut off") {}
};

class ScriptedMachine : public Machine {
 public:
  explicit ScriptedMachine(const MachineConfig& config = MachineConfig{});
  // A machine thrown away with keys of its script still unread tells the
  // handler (tests install one that fails the test): a screen that should
  // have waited for a key and did not leaves that key behind.
  ~ScriptedMachine() override;
  using UnusedKeysHandler = void (*)(const std::string& unused_keys);
  static void setUnusedKeysHandler(UnusedKeysHandler handler);

  // Appends keys. Words are key names (Enter, Esc, Up, Alt-C, F3, Ctrl-End,
  // Backspace, Space, ...); a double-quoted string is typed character by
  // character ("\"" inside it types a quote). CapsLock and NumLock toggle the
  // lock flags; a key written with a leading "~" (~"ab", ~Enter) counts as
  // typed ahead: it is waiting before the program asks. Throws
  // std::invalid_argument for an unknown word.
  void type(const std::string& script);
  void typeKeys(const std::vector<Key>& keys);
  // Text pasted by the terminal (PC characters): waiting before the
  // program asks, as a paste arrives all at once.
  void paste(const std::string& text);
  // Keys typed after_ms milliseconds into the next hold of the pace that
  // lasts that long, once the program has waited for a key `after_waits`
  // times: they end the hold then and are typed ahead. When the program
  // waits for a key once more before any such hold, they are typed while
  // it waits (the question is up).
  void typeDuringHold(int after_ms, const std::string& script, int after_waits = 0);
  size_t keysLeft() const { return script_.size() + hold_keys_.size(); }
  // The keys not read yet, by name ("Enter \"a\"" style words, space-separated).
  std::string unusedKeys() const;
  // Drops the keys not read yet, for a test that leaves them on purpose.
  void discardScript() {
    script_.clear();
    hold_keys_.clear();
  }

  std::optional<Key> pollKey() override;
  std::optional<Key> waitKey(int timeout_ms) override;
  void flushTypeahead() override;
  bool pastedKeyWaiting() override {
    return !script_.empty() && script_.front().ahead && script_.front().key.pasted;
  }
  int lockFlags() override { return lock_flags_; }
  void tone(double hz, double ticks) override;
  void beep() override;
  // Takes no time; logged as "pause <ms>" among the tones.
  void pause(int ms) override;

  // The pace on the virtual clock: each text kept on view before it was
  // cleared or replaced, with how long it stayed (the whole pace, 0 when a
  // key typed ahead ended the wait at once, or until a key typed during it).
  struct PacedScreen {
    std::string text;  // the visible page as 25 lines, as visibleText()
    int ms = 0;
  };
  const std::vector<PacedScreen>& pacedScreens() const { return paced_; }
  // Milliseconds the virtual clock has run in paces.
  long long pacedMs() const { return paced_ms_; }
  DateTime now() override { return clock_; }
  int equipmentByte() override { return config_.mono ? 0x30 : 0x20; }
  int dosVersion() override { return config_.dos; }
  int readSector(int drive, int sector, uint8_t* buffer) override;
  bool freeSpace(int drive, FreeSpace& out) override;
  std::string driveNotReadyReason(int drive) override { return drives_.notReadyReason(drive); }
  DosFiles& files() override { return drives_; }
  bool printerWrite(const std::string& bytes) override {
    if (printer_fails_) return false;
    printed_ += bytes;
    return true;
  }
  // A printer that takes nothing (switched off, not there).
  void setPrinterFails(bool fails) { printer_fails_ = fails; }
  // What the end of the next print job reports (a printer command that
  // failed): given once by finishPrinterJob.
  void setPrinterJobProblem(const std::string& problem) { printer_problem_ = problem; }
  std::string finishPrinterJob() override { return std::exchange(printer_problem_, ""); }
  bool startProgram(const std::string& dos_path) override;

  // What the test looks at.
  const std::vector<std::string>& speakerLog() const { return speaker_; }
  void clearSpeakerLog() { speaker_.clear(); }
  const std::string& printed() const { return printed_; }
  void setClock(const DateTime& t) { clock_ = t; }
  // Number of waits for a key so far (each wait is one snapshot point).
  int waits() const { return waits_; }
  // A copy of the visible page's text after each wait, when recording is on.
  void recordScreens(bool on) { record_ = on; }
  const std::vector<std::string>& screens() const { return screens_; }
  // The visible page as 25 lines of text (CP437 bytes).
  std::string visibleText() const;
  const MachineConfig& config() const { return config_; }
  // The terminal title a real terminal would show (which image is in which
  // drive); "" when no drive has a box of images.
  const std::string& title() const { return title_; }

 protected:
  void holdShown(int ms) override;

 private:
  void endIfCutOff();
  struct Item {
    Key key;
    bool ahead = false;
    int lock_toggle = 0;  // 0x20 Num Lock, 0x40 Caps Lock
  };
  bool takeSwapKey(Key k);
  // The keys typed during a hold come: after those already typed ahead.
  void typeHoldKeys();
  MachineConfig config_;
  DriveTable drives_;
  std::string title_;
  std::deque<Item> script_;
  std::vector<std::string> speaker_;
  std::string printed_;
  DateTime clock_{1985, 3, 5, 10, 30, 0};
  int lock_flags_ = 0;
  int waits_ = 0;
  bool record_ = false;
  bool printer_fails_ = false;
  std::string printer_problem_;
  std::vector<std::string> screens_;
  std::vector<PacedScreen> paced_;
  std::deque<Item> hold_keys_;
  int hold_keys_after_ms_ = 0;
  int hold_keys_after_waits_ = 0;
  long long paced_ms_ = 0;
};

}  // namespace vx
