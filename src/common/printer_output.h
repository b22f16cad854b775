// Printing as the PC's BASIC prints to the printer: texts and line ends (CR
// LF) go out through Machine::printerWrite, and with a line width set a line
// longer than the width is broken after that column by a CR LF put in.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vx {

class PrinterOutput {
 public:
  static constexpr int kPrinterWidth = 132;

  // A width of 0 (or 255, as BASIC has it) never breaks a line.
  explicit PrinterOutput(Machine& machine, int width = kPrinterWidth);

  void setWidth(int width) { width_ = width == 255 ? 0 : width; }
  int width() const { return width_; }

  // The characters as they are. Characters from code 32 up take a column;
  // CR goes back to column 1; other control codes (printer codes) take none.
  void print(std::string_view text);
  // Printer codes: the bytes as they are, none of them a column of the
  // page, printable or not, so that what follows stands where it would
  // without them.
  void sendCodes(std::string_view codes);
  // CR LF.
  void newLine();
  void printLine(std::string_view text = {}) {
    print(text);
    newLine();
  }
  // Blanks up to 1-based column col; from beyond it, a new line first.
  void tab(int col);
  // 1-based column the next character goes to.
  int column() const { return column_ + 1; }
  // False once the printer has refused bytes, or the job ended badly.
  bool delivered() const { return delivered_; }
  // Ends the print job: the printer's reason when it did not print ("" when
  // it did, or when the printer gave no reason); delivered() is false then.
  std::string finish();

 private:
  Machine& machine_;
  int width_;
  int column_ = 0;  // characters on the current line
  bool delivered_ = true;
};

}  // namespace vx
