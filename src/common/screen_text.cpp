/*
 * Draws coloured text and prompts on the machine's screen and reads the user's answers. Ui draws
 * with its own colours_, which callers change through colours(), so a change shows only in what is
 * drawn afterwards. A prompt is printed by printMarked and then waits in editField, where the
 * variant given at construction picks the editor.
 */
#include "common/screen_text.h"

#include "common/text_rules.h"

namespace vx {

ScreenColours readableColours(const ScreenColours& loaded) {
  if (loaded.foreground == loaded.background) return ScreenColours{7, 0, 15};
  return loaded;
}

ScreenColours coloursFromParameters(const Parameters& params) {
  // Rounding comes before the comparison in readableColours, so "1.6" on "2" counts as 2 on 2 and
  // gets the fallback colours.
  auto number = [&](int item) {
    return static_cast<int>(roundNearest(numericValue(params.item(item))));
  };
  return readableColours(
      ScreenColours{number(kForegroundNumber), number(kBackgroundNumber), number(kHighlightNumber)});
}

const std::string& enterKeyGlyph() {
  static const std::string glyph = {' ', '\x11', '\xC4', '\xC4', '\xD9', ' '};
  return glyph;
}

// colours_ is declared before the editors, so it exists when they are constructed with it. Both
// bits of 0x30 set in the equipment byte mean a monochrome display.
Ui::Ui(Machine& machine, EditorVariant variant)
    : machine_(machine),
      colours_(),
      editor_(machine, colours_, variant),
      masked_(machine, colours_),
      sort_(variant == EditorVariant::Sort),
      colour_display_((machine.equipmentByte() & 0x30) != 0x30) {}

void Ui::normalColours() { screen().setColour(colours_.foreground, colours_.background); }

void Ui::printEmphasised(std::string_view text) {
  screen().setForeground(colours_.highlight);
  screen().print(text);
  screen().setForeground(colours_.foreground);
}

// The colours are set first because the clear fills the screen with the ones in force.
void Ui::clearScreen() {
  normalColours();
  screen().setBorder(colours_.background);
  screen().clear();
  editor_.resetLockState();
}

// Each "|" switches the text foreground between the foreground and the
// highlight colour; the bars are not printed and the background is never
// touched. The first segment keeps whatever colours were in force.
void Ui::printMarked(std::string_view text) {
  int current = colours_.foreground;
  int other = colours_.highlight;
  size_t p = 0;
  // p may equal the size: after a bar at the very end, one more pass prints an empty piece and
  // leaves the loop.
  while (p <= text.size()) {
    size_t bar = text.find('|', p);
    if (bar == std::string_view::npos) {
      screen().print(text.substr(p));
      break;
    }
    screen().print(text.substr(p, bar - p));
    std::swap(current, other);
    screen().setForeground(current);
    p = bar + 1;
  }
  normalColours();
}

FieldResult Ui::editField(const FieldRequest& request) {
  if (!sort_) return editor_.editField(request);
  MaskedFieldRequest masked;
  // A width of -1 becomes 201, and -8 becomes 208.
  masked.width = request.width < 0 ? 200 - request.width : request.width;
  masked.initialText = request.initialText;
  return masked_.editField(masked);
}

FieldResult Ui::pressEnterToContinue() {
  locate(25, 29);
  return pressEnterToContinueHere();
}

void Ui::printWrapped(int row, int col, const std::string& text, int rows) {
  // Column 80 of row 25 is left alone: a character there scrolls the screen.
  const size_t width = static_cast<size_t>(80 - col + (row + rows - 1 >= 25 ? 0 : 1));
  std::vector<std::string> lines = wrapAtBlanks(text, width);
  if (static_cast<int>(lines.size()) > rows) {
    std::string rest;
    // Joins the last permitted row with everything after it, so the shortening works on the whole
    // remainder. rows must be at least 1 here.
    for (size_t i = static_cast<size_t>(rows) - 1; i < lines.size(); ++i)
      rest += (rest.empty() ? "" : " ") + lines[i];
    lines.resize(static_cast<size_t>(rows));
    // The three characters kept back make room for the dots, so the row still stays within width.
    lines.back() = rest.size() <= width ? rest : wrapAtBlanks(rest, width - 3).front() + "...";
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    locate(row + static_cast<int>(i), col);
    print(lines[i]);
  }
}

FieldResult Ui::pressEnterToContinueHere() {
  printMarked("press|" + enterKeyGlyph() + "|to continue");
  FieldRequest wait;
  // No text can be entered in a field of width 0; it only waits for a key that ends it.
  wait.width = 0;
  return editField(wait);
}

}  // namespace vx
