// VX7-START, the starter: the animated title in the 40-column mode, the
// documentation VX7.DOC on the screen (and on the printer if asked), then
// the hand-over to VX7-READ from the drive the documentation was found on.
// Every question takes one key, without Enter; Esc at any of them goes
// straight to the hand-over.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/program.h"

namespace vx {

class StarterProgram : public Program {
 public:
  // When VX7-READ cannot be started, the reason is put in *failure as well
  // as on the screen (the terminal's main shows it once the screen is gone).
  explicit StarterProgram(Machine& machine, std::string* failure = nullptr)
      : pc(machine), failure_(failure) {}
  void run() override;

  // The counting pauses of the title, in milliseconds per count.
  static constexpr int kMsPerCount = 1;

 private:
  // Empties the type-ahead and waits for a key; nothing for Esc.
  std::optional<Key> wait_for_key();
  void print_key(const Key& k);
  bool title();               // false: Esc
  bool questions();           // false: Esc or no documentation wanted
  void show_documentation();
  // After a printout: what the printer said if its job ended badly, shown
  // until a key is pressed.
  void finish_printout();
  void start_read_program();

  Machine& pc;
  std::string* failure_;
  std::string doc_drive;
  bool print_copy = false;
  bool print_job = false;  // a printout was begun
  std::string doc_bytes;
};

}  // namespace vx
