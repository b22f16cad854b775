// The pages a dot-matrix printer of the package's time makes of the raw
// bytes the programs send it: continuous paper of 11-inch sheets, an 8-inch
// print line, and the codes of the three printers the parameters screen
// knows (Epson/IBM, IDS, Okidata) acting as on that printer:
//
//              15+ cpi   12 cpi   10 cpi   8 lpi          6 lpi
//   Epson/IBM  SI (15)   ESC M    ESC P    ESC 0          ESC 2    DC2 (18) ends SI
//   IDS        31        30       29       ESC "B,6,$"    ESC "B,8,$"
//   Okidata    30        29       28       ESC 8          ESC 6
//
// CR, LF and FF act on all three (FF: to the top of the next sheet). A line
// that runs past the 8-inch print line goes on at the start of the next
// line, as the printers did. Any other control byte is a code this printer
// does not know: it is shown where it came as the PC showed that byte on
// its screen ("←" for ESC, "☼" for SI, "∅" for NUL), one character wide,
// so that nothing sent is lost from sight; the bytes after it print as
// they are. Bytes 32-126 and 128-255 print as the PC's character set.
//
// Positions are in the printers' own units: across in 1/120 inch (10 cpi
// is 12 units a character, 12 cpi 10, condensed 17.1 cpi 7, condensed elite
// 20 cpi 6), down in 1/144 inch (6 lpi is 24 units a line, 8 lpi 18, a
// sheet 1584).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::shell {

enum class PrinterModel { Epson, Ids, Okidata };

constexpr int kUnitsPerInchAcross = 120;
constexpr int kUnitsPerInchDown = 144;
constexpr int kSheetUnits = 11 * kUnitsPerInchDown;
constexpr int kPrintLineUnits = 8 * kUnitsPerInchAcross;

// What the printer does before the first code: its switches.
struct PrinterStart {
  int pitch = 12;    // 1/120 inch per character: 12 (10 cpi), 10 (12 cpi), 7 (condensed)
  int spacing = 24;  // 1/144 inch per line: 24 (6 lpi), 18 (8 lpi)
};

struct PrintedChar {
  int x = 0;      // from the left end of the print line, 1/120 inch
  int width = 0;  // 1/120 inch
  char32_t glyph = U' ';
  bool unknown_code = false;  // a control byte this printer does not know
};

struct PrintedLine {
  int y = 0;        // top of the line from the top of its sheet, 1/144 inch
  int spacing = 0;  // the line spacing it was printed at
  std::vector<PrintedChar> chars;
};

struct Sheet {
  std::vector<PrintedLine> lines;  // in the order printed
};

struct UnknownCode {
  int byte = 0;
  int sheet = 0;  // 1-based
  int line = 0;   // 1-based line of the sheet, at the spacing in force
};

struct PrintedPages {
  PrinterModel model = PrinterModel::Epson;
  std::vector<Sheet> sheets;
  std::vector<UnknownCode> unknown;
};

// The bytes of the first page: up to the first form feed, or the first 66
// lines (a sheet at 6 lines per inch) when it comes later or never.
std::string_view firstPage(std::string_view bytes);
// The printer whose codes the first page holds most of; Epson/IBM when none.
PrinterModel guessPrinter(std::string_view bytes);
const char* printerName(PrinterModel model);

PrintedPages layOutPages(std::string_view bytes, PrinterModel model, PrinterStart start = {});

// The sheets as plain UTF-8 text: every line of a sheet at its row (the
// line spacing counting rows), every character at its column (its own
// pitch counting columns), blanks at the ends left out, each sheet ended
// by a form feed.
std::string pagesAsText(const PrintedPages& pages);

// The short name of a control byte: "ESC", "NUL", "DEL".
std::string controlName(int byte);

}  // namespace vx::shell
