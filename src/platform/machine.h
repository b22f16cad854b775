// The PC of 1985 as the programs see it. Everything a program does outside
// its own memory goes through one Machine: the screen, the keyboard and its
// lock state, the speaker, the clock, the diskettes, the files, the printer
// and the start of another program. The terminal gives a real one, the
// scripted console one for tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fat/volume_files.h"
#include "platform/dos_files.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace vx {

struct DateTime {
  int year = 1985, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int hundredths = 0;  // of the second, as the PC's clock gives them
};


class Machine : private ScreenWatcher {
 public:
  Machine() { screen_.setWatcher(this); }
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Screen& screen() { return screen_; }

  // Keyboard. pollKey gives a key that is already waiting, without waiting.
  // waitKey waits up to timeout_ms for one (blocking underneath, so a waiting
  // program uses no processor time) and gives nothing when none came.
  virtual std::optional<Key> pollKey() = 0;
  virtual std::optional<Key> waitKey(int timeout_ms) = 0;
  // Drops every key typed ahead (the BIOS type-ahead buffer emptied).
  // Pasted text is no typed-ahead keys: it stays.
  virtual void flushTypeahead() = 0;
  // True when the next key waiting is a character of pasted text.
  virtual bool pastedKeyWaiting() { return false; }
  // Reads and drops the key waiting, if any, unless it is pasted text.
  void dropWaitingKey() {
    if (!pastedKeyWaiting()) pollKey();
  }
  // Drops what is left of a paste (the field it was pasted into has ended).
  void dropPastedKeys() {
    while (pastedKeyWaiting() && pollKey()) {
    }
  }
  // The keyboard-flags byte AND 0x60: bit 5 Num Lock, bit 6 Caps Lock.
  virtual int lockFlags() = 0;

  // Speaker: a tone of hz for a duration in clock ticks (1/18.2 s), played
  // to its end before returning; beep is the BIOS bell.
  virtual void tone(double hz, double ticks) = 0;
  virtual void beep() = 0;
  // A short wait with the screen shown, as a program's empty counting loop
  // made one; keys typed meanwhile stay typed ahead.
  virtual void pause(int /*ms*/) {}

  virtual DateTime now() = 0;

  // The BIOS equipment byte at 0040:0010 (bits 4-5 both set: monochrome).
  virtual int equipmentByte() = 0;
  // Major version of the operating system as it reports it (1 or 2 here).
  virtual int dosVersion() = 0;

  // Absolute read of one 512-byte logical sector of a drive (0 = A). Gives
  // 0 or the controller status bits (128 not ready, 4 sector not found...).
  virtual int readSector(int drive, int sector, uint8_t* buffer) = 0;
  // Free space of a drive (1 = A). False when the drive cannot say.
  virtual bool freeSpace(int drive, FreeSpace& out) = 0;
  // Why drive (0 = A) does not answer, as the host sees it, with the host
  // path: "disks/GAMES.IMG: No such file or directory". "" when there is
  // nothing to say (the drive is ready, or the failure was another).
  virtual std::string driveNotReadyReason(int /*drive*/) { return ""; }

  // The files of every drive, addressed by DOS names such as "B:VX7.DTA".
  virtual DosFiles& files() = 0;

  // Raw bytes to the printer, control codes included. False when they could
  // not be delivered (no such printer file, the command is gone).
  virtual bool printerWrite(const std::string& bytes) = 0;
  // Ends the print job under way (a printer command gets the end of its
  // input and is waited for, a few seconds at most) and says why it did not
  // print, as the host sees it: "printer command \"lpr -o raw\" ended with
  // status 1". "" when it printed.
  virtual std::string finishPrinterJob() { return ""; }

  // Starts the program file drive + name + ".EXE" in place of this one.
  // False when there is no such file. On true the caller ends its run (files
  // closed as its state is destroyed) and the program named takes over once
  // the caller has returned; pendingProgram tells which.
  virtual bool startProgram(const std::string& dos_path) = 0;
  const std::optional<std::string>& pendingProgram() const { return pending_; }
  void clearPendingProgram() { pending_.reset(); }

  // Shows the visible page (the terminal writes what changed). Programs need
  // not call it: waiting for a key does.
  virtual void present() {}

  // The pace of the PC. Text drawn on the visible page and not yet seen,
  // about to be cleared or replaced (a clear of the visible page, another
  // page shown, a hand-over, the end of the run), is shown and kept for
  // paceMs() milliseconds first; a key pressed meanwhile ends that at once
  // and stays typed ahead, for the next question to take or drop by its
  // own rule. A blank or unchanged screen is never kept, nor are the same
  // words drawn again where they were seen. The screen calls it before a
  // clear or a page switch; the program loops call it when a program ends.
  void pace();
  // What the visible page holds now counts as seen: every wait for a key
  // does it, and so does the end of an answer (its echo is the user's own).
  void markSeen();
  // A report's page break: its page goes at the speed the PC drew it, and
  // is never kept before the next one clears it.
  void pageBreak() { markSeen(); }
  // The screen as a program started afresh finds it (every page blank,
  // the first shown, the cursor at home); what was seen stays seen, as the
  // terminal still shows it.
  void newProgramScreen() {
    screen_ = Screen();
    seen_generation_ = ~uint64_t{0};
  }
  int paceMs() const { return pace_ms_; }
  void setPaceMs(int ms) { pace_ms_ = ms < 0 ? 0 : ms; }

  // Ctrl-Break: the reason of the innermost open BreakScope, "" when none is
  // open (platform/ctrl_break.h).
  const std::string& breakReason() const { return break_reason_; }

 protected:
  // Shows the visible page and keeps it up to ms milliseconds, ending early
  // when a key comes (the key is left for the program).
  virtual void holdShown(int /*ms*/) {}

  // The characters a terminal taken over shows, as the program before
  // left them on view (and saw them): the page seen to start with. Rows
  // of 80, 25 of them.
  void startSeenAs(const std::string& characters);
  // The characters of the page last seen, as startSeenAs takes them.
  std::string seenCharacters() const;

  Screen screen_;
  std::optional<std::string> pending_;

 private:
  friend class BreakScope;
  void beforeReplace() override { pace(); }
  // What was seen stays the mark after a clear: the words seen, drawn
  // again where they stood, are nothing new.
  void afterReplace() override {}
  bool unseenText() const;

  std::string break_reason_;
  int pace_ms_ = 0;
  bool pacing_ = false;
  uint64_t seen_generation_ = 0;
  // The visible page as last seen (whole, so that it is taken in one copy;
  // only its characters count). It starts as the terminal does: blank.
  Screen::Page seen_{};
};

}  // namespace vx
