#include "common/printer_output.h"

namespace vx {

PrinterOutput::PrinterOutput(Machine& machine, int width) : machine_(machine) {
  setWidth(width);
}

void PrinterOutput::print(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32) {
      // The break comes when a character would go beyond the width, so a
      // line of exactly the width followed by its own CR LF has no empty
      // line after it.
      if (width_ > 0 && column_ >= width_) {
        out += "\r\n";
        column_ = 0;
      }
      ++column_;
    } else if (u == '\r') {
      column_ = 0;
    }
    out += c;
  }
  if (!out.empty() && !machine_.printerWrite(out)) delivered_ = false;
}

void PrinterOutput::sendCodes(std::string_view codes) {
  if (!codes.empty() && !machine_.printerWrite(std::string(codes))) delivered_ = false;
}

std::string PrinterOutput::finish() {
  std::string problem = machine_.finishPrinterJob();
  if (!problem.empty()) delivered_ = false;
  return problem;
}

void PrinterOutput::newLine() {
  if (!machine_.printerWrite("\r\n")) delivered_ = false;
  column_ = 0;
}

void PrinterOutput::tab(int col) {
  if (col < 1) col = 1;
  if (width_ > 0 && col > width_) col = width_;
  if (column_ + 1 > col) newLine();
  if (column_ + 1 < col) print(std::string(col - 1 - column_, ' '));
}

}  // namespace vx
