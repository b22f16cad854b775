/*
 * Runs the starter's stages one after the other, each drawing straight on the machine's screen and
 * stopping in wait_for_key() for its answers. The stages hand results on through members:
 * questions() leaves the file's bytes, the drive prefix and the printout choice,
 * show_documentation() uses up the bytes, and start_read_program() puts the same prefix before the
 * program's name. A false from title() or questions() skips both the reading and the printer's
 * report, yet the hand-over is still tried.
 */
#include "starter/starter_program.h"

#include "common/text_rules.h"

#include "common/screen_text.h"
#include "platform/text_file.h"

namespace vx {

namespace {

const char kAbortHint[] = "Press any key to abort.";
const char kAbortHintWide[] = "Press any key to abort.  ";

}  // namespace

std::optional<Key> StarterProgram::wait_for_key() {
  // Emptied at each wait, so that a key pressed before a prompt appeared, such as the one that
  // interrupts the reading, cannot answer it.
  pc.flushTypeahead();
  for (;;) {
    std::optional<Key> k = pc.waitKey(1000);
    // An empty result only starts another wait, so callers get nothing for Esc alone.
    if (!k) continue;
    if (k->ch == chr::kEsc) return std::nullopt;
    return k;
  }
}

// The answer as the PC printed it: Enter, character 13, is a carriage return
// that takes the cursor to the first column of the next row, not a glyph.
void StarterProgram::print_key(const Key& k) {
  if (k.ch == '\r' && !k.extended())
    pc.screen().newLine();
  else if (!k.extended())
    pc.screen().print(std::string(1, static_cast<char>(k.ch)));
  pc.markSeen();
}

bool StarterProgram::title() {
  Screen& s = pc.screen();
  s.setFortyColumns(true);
  s.clear();
  s.setCursorVisible(false);
  s.locate(10, 16);
  s.print("VOLARIX");

  // The last three letters move down to row 12 one by one.
  const char moving[] = "RIX";
  const double rising[] = {311, 392, 467};
  for (int k = 1; k <= 3; ++k) {
    s.locate(10, 19 + k);
    s.print(" ");
    s.locate(12, 15 + k);
    s.print(std::string(1, moving[k - 1]));
    pc.tone(rising[k - 1], 1);
    // No pause follows the third letter: its tone runs straight into the first of the next four.
    if (k < 3) pc.pause(600 * kMsPerCount);
  }
  // ... and become the first letters of a longer word.
  const char rest[] = "FILE";
  const double falling[] = {467, 424, 392, 349};
  for (int i = 0; i < 4; ++i) {
    s.locate(12, 19 + i);
    s.print(std::string(1, rest[i]));
    pc.tone(falling[i], 1);
    pc.pause(300 * kMsPerCount);
  }
  s.locate(14, 16);
  s.print("PROGRAM");
  pc.tone(311, 2);
  pc.pause(1000 * kMsPerCount);
  pc.tone(37, 20);

  s.locate(24, 9);
  s.print("press" + enterKeyGlyph() + "to continue");
  return wait_for_key().has_value();
}

bool StarterProgram::questions() {
  Screen& s = pc.screen();
  s.clear();
  s.locate(8, 1);
  s.setCursorVisible(true);
  s.print("Do you wish to read the documentation? ");
  std::optional<Key> k = wait_for_key();
  if (!k) return false;
  print_key(*k);
  s.newLine();
  // Only n or N declines; other keys, Enter included, count as yes. The printout question below is
  // the reverse: only y or Y accepts.
  if (k->ch == 'n' || k->ch == 'N') return false;

  std::optional<std::string> doc = pc.files().readAll(doc_drive + "vX7.doc");
  if (!doc && doc_drive.empty()) {
    doc_drive = "B:";
    doc = pc.files().readAll(doc_drive + "vX7.doc");
  }
  while (!doc) {
    // Keeps the current row, so a repeated question stands below the last echoed answer.
    s.locate(s.row(), 5);
    s.print("What drive is VX7.DOC on? ");
    std::optional<Key> drive = wait_for_key();
    if (!drive) {
      // No documentation read: VX7-READ comes from the current drive.
      doc_drive.clear();
      return false;
    }
    print_key(*drive);
    s.newLine();
    doc_drive = std::string(1, static_cast<char>(drive->ch)) + ":";
    doc = pc.files().readAll(doc_drive + "vX7.doc");
  }
  doc_bytes = std::move(*doc);

  s.locate(10, 5);
  s.print("Would you like a printout?  ");
  k = wait_for_key();
  if (!k) return false;
  print_key(*k);
  if (k->ch == 'Y' || k->ch == 'y') {
    s.locate(12, 2);
    s.print("Prepare printer and press enter ");
    if (!wait_for_key()) return false;
    // print_copy is dropped when the printer refuses a line, while print_job stays set so that
    // finish_printout() still asks how the job ended.
    print_copy = true;
    print_job = true;
  }
  return true;
}

void StarterProgram::show_documentation() {
  Screen& s = pc.screen();
  s.clear();
  s.setFortyColumns(false);
  s.locate(25, 29);
  s.print(kAbortHint);
  s.locate(1, 1);

  // Reading stops at the end mark (a line of the single character 26) or
  // at the physical end of the file.
  TextReader doc(std::move(doc_bytes));
  while (std::optional<std::string> line = doc.readLine()) {
    s.printLine(*line);
    if (print_copy) {
      if (!pc.printerWrite(*line + "\r\n")) {
        // The printer takes nothing: the rest is shown page by page.
        print_copy = false;
        // The cursor must return to the text, because the page check below counts by its row.
        const int row = s.row();
        const int col = s.col();
        s.locate(25, 1);
        s.print("Printer not ready");
        s.locate(row, col);
      }
    }
    // Row 24 is reached after 23 lines, so 50 lines make pages of 23, 23 and 4. While printing,
    // the text scrolls without stops.
    if (!print_copy && s.row() == 24) {
      s.locate(25, 29);
      s.print("Press " + enterKeyGlyph() + " to Continue ");
      if (!wait_for_key()) return;
      s.clear();
      s.locate(25, 29);
      s.print(kAbortHintWide);
      s.locate(1, 1);
    }
    if (pc.pollKey()) {
      const int row = s.row();
      const int col = s.col();
      for (;;) {
        s.locate(25, 29);
        s.print("<1>Continue  <2>End ? ");
        std::optional<Key> k = wait_for_key();
        // Esc and 2 end the reading; any key but 1 asks again.
        if (!k || k->ch == '2') return;
        if (k->ch == '1') break;
      }
      s.locate(25, 29);
      s.print(kAbortHintWide);
      s.locate(row, col);
    }
  }
  // The last page, however short, waits for its key like the others.
  if (!print_copy && s.row() > 1) {
    // A text of 46 lines does not get here: the clear after its second full page left the cursor
    // on row 1.
    s.locate(25, 29);
    s.print("Press " + enterKeyGlyph() + " to Continue ");
    wait_for_key();
  }
}

void StarterProgram::finish_printout() {
  if (!print_job) return;
  const std::string problem = pc.finishPrinterJob();
  if (problem.empty()) return;
  Screen& s = pc.screen();
  s.locate(24, 1);
  // Blanked first, since the message may be shorter than the text already there.
  s.print(std::string(80, ' ').substr(0, 79));
  s.locate(24, 1);
  s.print(shortenAtBlank(problem, 79));
  s.locate(25, 1);
  s.print(std::string(79, ' '));
  s.locate(25, 29);
  s.print("Press " + enterKeyGlyph() + " to Continue ");
  wait_for_key();
}

void StarterProgram::start_read_program() {
  Screen& s = pc.screen();
  s.clear();
  s.setFortyColumns(false);
  s.locate(12, 35);
  s.print("V O L A R I X");
  const std::string name = doc_drive + "VX7-read.EXE";
  if (pc.startProgram(name)) return;
  const std::string why = "Could not start " + name + ": no such program file.";
  s.locate(14, 1);
  s.print(why);
  s.setCursorVisible(true);
  s.locate(15, 1);
  pc.present();
  if (failure_) *failure_ = why;
}

void StarterProgram::run() {
  if (title() && questions()) {
    show_documentation();
    finish_printout();
  }
  start_read_program();
}

}  // namespace vx
