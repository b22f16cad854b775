// The function-key memory: a category with its description kept under each
// of Alt-F1 to Alt-F10 for the rest of the run.
#include "common/text_rules.h"
#include "describe/describe_program.h"

namespace vx {

namespace {
// Each slot of fkey_memory holds the category in its first 10 characters and the description in
// the next 36; an empty slot has nothing kept. A key with an empty slot starts a recording, while
// a filled one is copied into record_buffer and shown. fkeyAfterEntry stores a recording, and both
// it and fkeyOnQuit end the current mode.
const std::string kBlanks50(50, ' ');
}

// The subtraction needs consecutive scan codes: kAltF1 gives 1, kAltF1 + 9 gives 10.
void DescribeProgram::fkeyCommand(int key_code) {
  fkey_number = key_code - scan::kAltF1 + 1;
  const std::string& memory = fkey_memory[fkey_number - 1];
  if (memory.empty()) {
    fkeyStartRecording();
    return;
  }
  fkey_playing = true;
  record_buffer.category = memory.substr(0, 10);
  record_buffer.description = memory.substr(10, 36);
  ui.locate(14, 32);
  ui.print(record_buffer.category + "  " + record_buffer.description);
  ui.locate(16, 15);
  ui.printMarked("Press |" + enterKeyGlyph() + "| twice to accept or |Esc| to clear |F" +
                 fkeyName());
}

void DescribeProgram::fkeyStartRecording() {
  if (fkey_playing) {
    ui.locate(16, 15);
    ui.print(kBlanks50);
    fkey_playing = false;
  }
  ui.locate(16, 22);
  ui.printEmphasised("Recording input to function key F" + fkeyName());
  ui.normalColours();
  fkey_recording = true;
}

// Labels start 8 columns apart, key 1 at column 1 and key 10 at column 73, where the digit printed
// is 0.
void DescribeProgram::drawFkeyLabel(int n) {
  const std::string& memory = fkey_memory[n - 1];
  ui.locate(25, 8 * n - 7);
  ui.normalColours();
  ui.print(std::to_string(n % 10));
  const ScreenColours& c = ui.colours();
  pc.screen().setColour(c.background, c.foreground);
  ui.print(memory.substr(10, n == 10 ? 5 : 6));
  ui.normalColours();
}

void DescribeProgram::fkeyAfterEntry() {
  if (fkey_recording) {
    // The padding keeps the offsets fkeyCommand cuts at, and makes even a blank entry a filled
    // slot.
    fkey_memory[fkey_number - 1] =
        padRight(record_buffer.category, 10) + padRight(record_buffer.description, 36);
    drawFkeyLabel(fkey_number);
  }
  ui.locate(16, 15);
  ui.print(kBlanks50);
  fkey_playing = false;
  fkey_recording = false;
}

// Quitting a playback empties the slot and records the same key anew; quitting a recording leaves
// the slot alone. False means neither mode was on.
bool DescribeProgram::fkeyOnQuit() {
  if (fkey_playing) {
    record_buffer.category = padRight(pending_category, 10);
    record_buffer.description = padRight(saved_description, 36);
    ui.locate(25, 8 * fkey_number - 7);
    ui.print(std::string(8, ' '));
    fkey_memory[fkey_number - 1].clear();
    ui.locate(16, 15);
    ui.print(kBlanks50);
    fkey_playing = false;
    fkey_recording = false;
    fkeyStartRecording();
    return true;
  }
  if (fkey_recording) {
    ui.locate(16, 15);
    ui.print(kBlanks50);
    fkey_playing = false;
    fkey_recording = false;
    return true;
  }
  return false;
}

}  // namespace vx
