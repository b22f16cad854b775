// The machine in a real terminal: the screen drawn by an AnsiWriter, keys
// decoded from the terminal's bytes, files and diskettes from the drive
// table, the printer sink. The terminal is put in raw mode on an alternate
// screen with the richer key reporting turned on (modifyOtherKeys, kitty's
// protocol), and is given back as it was on every way out: the destructor,
// exit(), SIGINT/SIGTERM/SIGHUP and the crash signals (restored, then the
// signal goes on to do what it would have done). Only one exists at a time.
#pragma once

#include <chrono>
#include <string>

#include "platform/ansi_writer.h"
#include "platform/config.h"
#include "platform/drives.h"
#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/speaker.h"
#include "platform/terminal_handover.h"

namespace vx {

class TerminalMachine : public Machine {
 public:
  explicit TerminalMachine(const MachineConfig& config);
  ~TerminalMachine() override;
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  std::optional<Key> pollKey() override;
  std::optional<Key> waitKey(int timeout_ms) override;
  void flushTypeahead() override;
  bool pastedKeyWaiting() override;
  int lockFlags() override;
  void tone(double hz, double ticks) override;
  void beep() override;
  void pause(int ms) override;
  DateTime now() override;
  int equipmentByte() override { return config_.mono ? 0x30 : 0x20; }
  int dosVersion() override { return config_.dos; }
  int readSector(int drive, int sector, uint8_t* buffer) override;
  bool freeSpace(int drive, FreeSpace& out) override;
  std::string driveNotReadyReason(int drive) override { return drives_.notReadyReason(drive); }
  DosFiles& files() override { return drives_; }
  bool printerWrite(const std::string& bytes) override;
  std::string finishPrinterJob() override { return printer_.finishJob(); }
  bool startProgram(const std::string& dos_path) override;
  void present() override;

  // Gives the terminal back (also done by the destructor); idempotent.
  void restore();
  // A hand-over: restore() leaves the terminal as it is for the program
  // started next, which takes it over. If that program cannot start, the
  // exit of this process still gives the terminal back.
  void handOver();

 protected:
  void holdShown(int ms) override;

 private:
  using Clock = std::chrono::steady_clock;
  // Reads what the terminal has sent, waiting up to wait_ms (-1 forever,
  // 0 not at all). False when nothing came.
  bool readInput(int wait_ms);
  void resolveLoneEsc();
  // The next decoded key for the program; the diskette-change keys are
  // taken here.
  std::optional<Key> nextKey();
  void checkResize();

  MachineConfig config_;
  DriveTable drives_;
  PrinterSink printer_;
  Speaker speaker_;
  AnsiWriter writer_;
  KeyDecoder decoder_;
  int in_fd_ = 0;
  int out_fd_ = 1;
  bool console_locks_ = false;  // KDGKBLED answers on this terminal
  bool title_saved_ = false;    // the terminal's title was saved (pushed)
  bool keys_pushed_ = false;    // kitty's key reporting was pushed
  bool handing_over_ = false;
  Clock::time_point last_input_{};
  Clock::time_point last_look_{};  // when pollKey last asked the terminal
};

}  // namespace vx
