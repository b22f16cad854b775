// The printer's paper from its bytes: where each character lands, worked
// out by hand from the printers' units (a character is 12/120 inch at 10
// cpi, 10 at 12 cpi, 7 condensed; a line 24/144 inch at 6 lpi, 18 at 8
// lpi; a sheet 11 inches, 1584/144; the print line 8 inches, 960/120).
#include "shell/printed_pages.h"

#include <gtest/gtest.h>

using namespace vx::shell;

namespace {

// "sheet line-y: x x x ..." for the first character of every line, and the
// width of its characters.
struct Placed {
  int sheet, y, x, width;
  char32_t glyph;
};
std::vector<Placed> placed(const PrintedPages& p) {
  std::vector<Placed> out;
  for (size_t s = 0; s < p.sheets.size(); ++s)
    for (const PrintedLine& l : p.sheets[s].lines)
      for (const PrintedChar& c : l.chars) out.push_back({static_cast<int>(s) + 1, l.y, c.x, c.width, c.glyph});
  return out;
}

}  // namespace

TEST(PrintedPages, EachPrinterCodeActsAsOnItsPrinter) {
  struct Case {
    const char* what;
    PrinterModel model;
    std::string bytes;  // a code, then "AB" CR LF "C"
    int width;          // of A and B
    int spacing;        // down to C
  } cases[] = {
      {"no code: 10 cpi, 6 lpi", PrinterModel::Epson, "", 12, 24},
      {"Epson SI: condensed", PrinterModel::Epson, "\x0f", 7, 24},
      {"Epson ESC M: 12 cpi", PrinterModel::Epson, "\x1bM", 10, 24},
      {"Epson ESC M, SI: condensed elite", PrinterModel::Epson, "\x1bM\x0f", 6, 24},
      {"Epson SI, DC2: condensed ends", PrinterModel::Epson, "\x0f\x12", 12, 24},
      {"Epson SI, ESC P: pica under condensed", PrinterModel::Epson, "\x0f\x1bP", 7, 24},
      {"Epson ESC 0: 8 lpi", PrinterModel::Epson, "\x1b" "0", 12, 18},
      {"Epson ESC 0, ESC 2: 6 lpi", PrinterModel::Epson, "\x1b" "0\x1b" "2", 12, 24},
      {"IDS 31: 15+ cpi", PrinterModel::Ids, "\x1f", 7, 24},
      {"IDS 30: 12 cpi", PrinterModel::Ids, "\x1e", 10, 24},
      {"IDS 31, 29: 10 cpi", PrinterModel::Ids, "\x1f\x1d", 12, 24},
      {"IDS ESC B,6,$: 8 lpi", PrinterModel::Ids, "\x1b" "B,6,$", 12, 18},
      {"IDS 8 lpi, ESC B,8,$: 6 lpi", PrinterModel::Ids, "\x1b" "B,6,$\x1b" "B,8,$", 12, 24},
      {"Okidata 30: 15+ cpi", PrinterModel::Okidata, "\x1e", 7, 24},
      {"Okidata 29: 12 cpi", PrinterModel::Okidata, "\x1d", 10, 24},
      {"Okidata 30, 28: 10 cpi", PrinterModel::Okidata, "\x1e\x1c", 12, 24},
      {"Okidata ESC 8: 8 lpi", PrinterModel::Okidata, "\x1b" "8", 12, 18},
      {"Okidata 8 lpi, ESC 6: 6 lpi", PrinterModel::Okidata, "\x1b" "8\x1b" "6", 12, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintedPages p = layOutPages(c.bytes + "AB\r\nC", c.model);
    auto at = placed(p);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0].x, 0);
    EXPECT_EQ(at[1].x, c.width);
    EXPECT_EQ(at[1].width, c.width);
    EXPECT_EQ(at[2].x, 0);
    EXPECT_EQ(at[2].y, c.spacing);
    EXPECT_TRUE(p.unknown.empty());
  }
}

TEST(PrintedPages, FormFeedsAndContinuousPaper) {
  // FF CR LF, as a report begins its next page: the header on line 2.
  PrintedPages p = layOutPages("one\r\n\x0c\r\ntwo\r\n\x0c", PrinterModel::Epson);
  ASSERT_EQ(p.sheets.size(), 2u) << "the last form feed ejects the sheet; none follows";
  EXPECT_EQ(placed(p)[3].sheet, 2);
  EXPECT_EQ(placed(p)[3].y, 24);
  // Two form feeds in a row: a blank sheet between.
  EXPECT_EQ(layOutPages("a\x0c\x0c" "b", PrinterModel::Epson).sheets.size(), 3u);
  // 66 lines fill a sheet at 6 lpi; the 67th runs onto the next one's first.
  std::string lines;
  for (int i = 0; i < 67; ++i) lines += "x\r\n";
  auto at = placed(layOutPages(lines, PrinterModel::Epson));
  EXPECT_EQ(at[65].sheet, 1);
  EXPECT_EQ(at[65].y, 65 * 24);
  EXPECT_EQ(at[66].sheet, 2);
  EXPECT_EQ(at[66].y, 0);
  // 88 lines at 8 lpi.
  at = placed(layOutPages("\x1b" "0" + lines + lines, PrinterModel::Epson));
  EXPECT_EQ(at[87].sheet, 1);
  EXPECT_EQ(at[88].sheet, 2);
  EXPECT_EQ(at[88].y, 0);
}

TEST(PrintedPages, ALineLongerThanEightInchesGoesOnBelow) {
  auto at = placed(layOutPages(std::string(81, 'a'), PrinterModel::Epson));
  EXPECT_EQ(at[79].x, 79 * 12);
  EXPECT_EQ(at[80].x, 0);
  EXPECT_EQ(at[80].y, 24);
  // 137 condensed characters fit; the 138th goes on below.
  at = placed(layOutPages("\x0f" + std::string(138, 'a'), PrinterModel::Epson));
  EXPECT_EQ(at[136].y, 0);
  EXPECT_EQ(at[137].y, 24);
  // A CR goes back over the line: both characters are there, the later read.
  PrintedPages p = layOutPages("ab\r_", PrinterModel::Epson);
  EXPECT_EQ(placed(p).size(), 3u);
  EXPECT_EQ(pagesAsText(p), "_b\n\f");
}

TEST(PrintedPages, CodesThePrinterDoesNotKnowAreShown) {
  // ESC E is no code of these printers; SI is none of the IDS.
  PrintedPages p = layOutPages(std::string("x\r\n\x1b" "E\x0f" "y") + std::string(1, '\0'), PrinterModel::Ids);
  ASSERT_EQ(p.unknown.size(), 3u);
  EXPECT_EQ(p.unknown[0].byte, 27);
  EXPECT_EQ(p.unknown[0].sheet, 1);
  EXPECT_EQ(p.unknown[0].line, 2);
  EXPECT_EQ(p.unknown[1].byte, 15);
  EXPECT_EQ(p.unknown[2].byte, 0);
  EXPECT_EQ(pagesAsText(p), "x\n\u2190E\u263cy\u2205\n\f");
  // On the Epson the SI is known and acts.
  p = layOutPages("\x1b" "E\x0fy", PrinterModel::Epson);
  EXPECT_EQ(p.unknown.size(), 1u);
  EXPECT_EQ(placed(p)[2].width, 7);
  EXPECT_EQ(controlName(27), "ESC");
  EXPECT_EQ(controlName(127), "DEL");
}

TEST(PrintedPages, ThePrinterIsTheOneWhoseCodesTheBytesHold) {
  struct Case {
    std::string bytes;
    PrinterModel model;
  } cases[] = {
      {"plain text\r\n", PrinterModel::Epson},
      {"\x0f\x1b" "0text", PrinterModel::Epson},
      {"\x1f\x1b" "B,6,$text", PrinterModel::Ids},
      {"\x1e\x1b" "8text", PrinterModel::Okidata},
      {"\x1e\x1b" "B,8,$", PrinterModel::Ids},
      // Only the first page counts: up to its form feed, or its 66th line.
      {"\x0f page 1\r\n\x0c" + std::string(5, '\x1f'), PrinterModel::Epson},
      {"\x0f" + std::string(65, '\n') + "\x1f\x1f\x0c", PrinterModel::Ids},
      {"\x0f" + std::string(66, '\n') + "\x1f\x1f\x0c", PrinterModel::Epson},
  };
  for (const Case& c : cases) EXPECT_EQ(guessPrinter(c.bytes), c.model) << printerName(c.model);
}

TEST(PrintedPages, TextHasEveryLineAtItsRowAndTheGlyphsOfThePc) {
  // Rows count lines; CP437 201, 205, 187 are the double box corners.
  PrintedPages p = layOutPages("\xc9\xcd\xbb\r\n\r\n  a  \r\n\x0c\r\nb\r\n", PrinterModel::Epson);
  EXPECT_EQ(pagesAsText(p), "\u2554\u2550\u2557\n\n  a\n\f\nb\n\f");
  // The switches: 12 cpi before any code counts columns of 10 units.
  PrinterStart start;
  start.pitch = 10;
  EXPECT_EQ(placed(layOutPages("ab", PrinterModel::Epson, start))[1].x, 10);
}
