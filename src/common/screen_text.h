// How the programs talk to the user: the three screen colours, marked texts
// ("|" switches to and from the highlight colour), the continue prompts and
// the clearing of a screen, all on top of one LineEditor.
#pragma once

#include <string>
#include <string_view>

#include "common/line_editor.h"
#include "common/masked_editor.h"
#include "common/parameters.h"
#include "platform/machine.h"

namespace vx {

// Space, 17, 196, 196, 217, space: the picture of the Enter key.
const std::string& enterKeyGlyph();

// The screen colours of every program after loading the parameters: items
// 14, 15 and 16 by their numeric value (0 for a text that is no number). A
// foreground equal to the background would hide every text (a parameter
// file without colours gives 0, 0, 0), so then it is 7 on 0, highlight 15.
ScreenColours readableColours(const ScreenColours& loaded);
ScreenColours coloursFromParameters(const Parameters& params);

class Ui {
 public:
  Ui(Machine& machine, EditorVariant variant);

  Machine& machine() { return machine_; }
  Screen& screen() { return machine_.screen(); }
  ScreenColours& colours() { return colours_; }
  LineEditor& editor() { return editor_; }
  // Colour adapter (not monochrome), from the equipment byte.
  bool colourDisplay() const { return colour_display_; }

  void locate(int row, int col) { screen().locate(row, col); }
  void print(std::string_view text) { screen().print(text); }
  void printLine(std::string_view text = {}) { screen().printLine(text); }
  // Foreground on background.
  void normalColours();
  // Only the text foreground to highlight, print, foreground back.
  void printEmphasised(std::string_view text);
  // Foreground on background, border background, clear, lock state reset.
  void clearScreen();

  void printMarked(std::string_view text);
  // Through the LineEditor; for EditorVariant::Sort through the MaskedEditor
  // (a negative width becomes the upper-case class, signScroll is not used).
  FieldResult editField(const FieldRequest& request);
  FieldResult editMasked(const MaskedFieldRequest& request) { return masked_.editField(request); }
  MaskedEditor& maskedEditor() { return masked_; }
  // Row 25, column 29, then pressEnterToContinueHere.
  FieldResult pressEnterToContinue();
  // "press" + glyph highlighted + "to continue", then a width-0 field.
  FieldResult pressEnterToContinueHere();
  // A message from column `col` to the end of the row, broken at blanks
  // onto at most `rows` rows from `row` on; the last one shortened when
  // more would follow.
  void printWrapped(int row, int col, const std::string& text, int rows);

 private:
  Machine& machine_;
  ScreenColours colours_;
  LineEditor editor_;
  MaskedEditor masked_;
  bool sort_;
  bool colour_display_;
};

}  // namespace vx
