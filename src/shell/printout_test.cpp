// volarix printout on the printer files the programs write: VX7-SORT's
// sorted report of a 9999-record catalogue and its comparison of two
// catalogues, and VX7-READ's one-disk hardcopy, driven by keys on the
// scripted console with the Epson/IBM codes of the parameters screen. The
// PDF is read back with pdftotext -bbox: every word is put back at the
// column and row its place on the page gives (a quarter inch of margin,
// 72/cpi points a character, 72/lpi points a line), and the rows are held
// against the report layouts. The PDFs and their first pages as PNG
// (pdftoppm) are kept in the build folder, under printouts/, to be looked
// at, with the printer files they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <cstring>
#include <set>

#include "read/read_fixture.h"
#include "sortprint/sort_fixture.h"
#include "support/test_support.h"

namespace {

using namespace vxtest;

const std::vector<std::string> kEpsonCodes = {"CHR$(15)", "CHR$(27) \"M\"", "CHR$(27) \"P\"",
                                              "CHR$(27) \"0\"", "CHR$(27) \"2\""};

bool haveTools() {
  return std::system("command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null") == 0;
}

std::string keptDir() {
  std::string dir = std::string(VX_BINARY_DIR) + "/printouts";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string cli() { return std::string(VX_BINARY_DIR) + "/volarix-cli"; }

// Runs volarix printout; its status, and what it said on both outputs.
int printout(const std::string& args, std::string* said = nullptr) {
  int status = 0;
  std::string out = commandOutput(shellQuote(cli()) + " printout " + args + " 2>&1", &status);
  if (said) *said = out;
  return status;
}

struct Word {
  double x, y;  // left end, vertical middle
  std::string text;
};
using Page = std::vector<Word>;

std::vector<Page> pdfWords(const std::string& pdf) {
  std::string html = commandOutput("pdftotext -bbox " + shellQuote(pdf) + " -");
  std::vector<Page> pages;
  static const std::regex word(
      R"re(<page |<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="[0-9.-]+" yMax="([0-9.-]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      pages.emplace_back();
      continue;
    }
    std::string text = m.str(4);
    for (auto [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"},
                             {"&quot;", "\""}, {"&amp;", "&"}}) {
      for (size_t at; (at = text.find(entity)) != std::string::npos;)
        text.replace(at, std::strlen(entity), c);
    }
    pages.back().push_back({std::stod(m.str(1)), (std::stod(m.str(2)) + std::stod(m.str(3))) / 2, text});
  }
  return pages;
}

// The page's rows as text, each word at the column its left end gives:
// row r holds the words whose middle lies in the r-th line of 72/lpi
// points; a word's column is 1 + (x - 18) / (72/cpi). A word that is not
// at a whole column is reported, as an "@" row.
std::map<int, std::string> rows(const Page& page, double cpi, int lpi) {
  const double pitch = 72 / cpi, line = 72.0 / lpi;
  std::map<int, std::string> out;
  for (const Word& w : page) {
    const int row = static_cast<int>(std::floor(w.y / line)) + 1;
    const double column = (w.x - 18) / pitch;
    if (std::abs(column - std::round(column)) > 0.05) {
      out[-1] += "@" + w.text + " ";
      continue;
    }
    std::string& r = out[row];
    const size_t at = static_cast<size_t>(std::lround(column));
    if (r.size() < at) r.resize(at, ' ');
    r.replace(at, std::min(w.text.size(), r.size() - at), w.text);
  }
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The catalogue's records (82 bytes each) up to its end marker.
std::vector<std::string> records(const std::string& dta) {
  std::vector<std::string> out;
  for (size_t at = 0; at + 82 <= dta.size(); at += 82) {
    std::string r = dta.substr(at, 80);
    if (r[0] == '\\' || r[0] == '\0') break;
    out.push_back(r);
  }
  return out;
}

void keepFirstPage(const std::string& pdf, const std::string& name, const std::string& prn) {
  const std::string kept = keptDir() + "/" + name;
  std::filesystem::copy_file(prn, kept + ".PRN", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(pdf, kept + ".pdf", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(std::system(("pdftoppm -png -r 100 -f 1 -l 1 -singlefile " + shellQuote(pdf) + " " +
                         shellQuote(kept + "-page1"))
                            .c_str()),
            0);
  EXPECT_TRUE(hostFileExists(kept + "-page1.png"));
}

// The 9999 records of the benchmarks' generator.
void makeLargeCatalogue(const std::string& dir) {
  const std::string tool = std::string(VX_BINARY_DIR) + "/bench/vx-make-catalogue";
  ASSERT_EQ(std::system((shellQuote(tool) + " " + shellQuote(dir) + " >/dev/null").c_str()), 0);
}

}  // namespace

// VX7-SORT by file name to the printer, software control, 12 characters
// per inch, 6 lines per inch: a page holds the title, an empty line, the
// column header and the underline, then 50 entries; each page after the
// first begins with the form feed's CR LF, one line down.
TEST(Printout, ASortedReportOf9999RecordsLiesOnItsPages) {
  if (!haveTools()) GTEST_SKIP() << "poppler-utils is not installed";
  SortFixture f;
  makeLargeCatalogue(f.dir);
  f.parameters = parameterFile("7", "0", "15", kEpsonCodes);
  f.run("\"2\" Enter Enter Enter Enter \"1\" \"1\" \"6\" \"2\" \"S\" \"N\"");
  ASSERT_EQ(f.at(24, 38, "DONE"), "DONE");
  const std::string prn = f.dir + "/PRINTER.PRN";
  writeHostFile(prn, f.machine->printed());

  std::string said;
  ASSERT_EQ(printout(shellQuote(prn), &said), 0) << said;
  const std::string pdf = f.dir + "/PRINTER.pdf";
  keepFirstPage(pdf, "sorted-report", prn);

  // What the report holds: every record but the deleted and the "z" ones,
  // each as its printout line.
  std::multiset<std::string> want;
  for (const std::string& r : records(f.file("VX7-FILE.DTA"))) {
    if (r[0] == '/' || r[0] == 'z') continue;
    want.insert(rtrim(r.substr(0, 12) + "  " + r.substr(66, 8) + "  " + r.substr(74, 6) + "  " +
                      r.substr(12, 8) + "  " + r.substr(20, 10) + "  " + r.substr(30, 36)));
  }
  ASSERT_GT(want.size(), 9000u);
  const auto pages = pdfWords(pdf);
  ASSERT_EQ(pages.size(), want.size() / 50 + 1);

  std::multiset<std::string> got;
  std::string last_name;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    auto r = rows(pages[p], 12, 6);
    ASSERT_EQ(r.count(-1), 0u) << r[-1];
    const int top = p == 0 ? 1 : 2;
    EXPECT_EQ(r[top].substr(0, 41), " Disk File Catalog >> Sorted by FILE NAME");
    EXPECT_EQ(r.count(top + 1), 0u);
    EXPECT_EQ(r[top + 2],
              "  FILE NAME     DATE    SIZE     DISK     CATEGORY               DESCRIPTION");
    EXPECT_EQ(r[top + 3],
              "------------  -------- ------  --------  ----------  ------------------------------------");
    const size_t entries = p + 1 < pages.size() ? 50 : want.size() % 50;
    EXPECT_EQ(r.size(), 3 + entries);
    for (int row = top + 4; row < top + 4 + static_cast<int>(entries); ++row) {
      ASSERT_EQ(r.count(row), 1u) << "row " << row;
      got.insert(r[row]);
      // In name order (the 8-character name part).
      std::string name = r[row].substr(0, 8);
      EXPECT_LE(last_name, name) << "row " << row;
      last_name = name;
    }
  }
  EXPECT_TRUE(got == want);
  EXPECT_EQ(said, "volarix printout: " + pdf + ": " + std::to_string(pages.size()) +
                      " pages as the Epson/IBM printer printed them (by the codes of its first "
                      "page; --printer names another)\n");
}

// The comparison at 10 characters per inch and 6 lines per inch: the
// header of seven lines, then 55 lines a page; entries of the first
// catalogue at column 1, of the second at column 40, a match between.
TEST(Printout, AComparisonLiesInItsColumns) {
  if (!haveTools()) GTEST_SKIP() << "poppler-utils is not installed";
  SortFixture f;
  makeLargeCatalogue(f.dir);
  std::vector<std::string> all = records(f.file("VX7-FILE.DTA"));
  // ONE: the first 150 records; TWO: records 101 to 250, so that 50 match.
  std::string one, two;
  for (size_t i = 0; i < 150; ++i) one += all[i] + "\r\n";
  for (size_t i = 100; i < 250; ++i) two += all[i] + "\r\n";
  writeHostFile(f.dir + "/ONE.DTA", one + endMarker());
  writeHostFile(f.dir + "/TWO.DTA", two + endMarker());
  f.parameters = parameterFile("7", "0", "15", kEpsonCodes);
  f.run("\"1\" \"ONE\" Enter \"TWO\" Enter \"N\" \"2\" \"6\" Enter Enter");
  ASSERT_EQ(f.at(12, 25, "PRESS ANY KEY TO INTERRUPT"), "PRESS ANY KEY TO INTERRUPT");
  const std::string prn = f.dir + "/PRINTER.PRN";
  writeHostFile(prn, f.machine->printed());

  const std::string pdf = f.dir + "/compare.pdf";
  ASSERT_EQ(printout(shellQuote(prn) + " -o " + shellQuote(pdf)), 0);
  keepFirstPage(pdf, "comparison", prn);

  auto side = [](const std::string& r) { return r.substr(0, 12) + "  " + r.substr(74, 6) + "  " + r.substr(12, 8); };
  std::set<std::string> left, right;
  for (size_t i = 0; i < 150; ++i) left.insert(rtrim(side(all[i])));
  for (size_t i = 100; i < 250; ++i) right.insert(rtrim(side(all[i])));

  const auto pages = pdfWords(pdf);
  // 250 lines: 50 matches, 100 alone on each side.
  ASSERT_EQ(pages.size(), 5u);
  int matches = 0, lefts = 0, rights = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    auto r = rows(pages[p], 10, 6);
    ASSERT_EQ(r.count(-1), 0u) << r[-1];
    // The form feed goes out just before the date: every header begins on
    // the sheet's first line.
    const int top = 1;
    // The title stands at column 30 on every page: the printable bytes of
    // the codes sent before the first ("2" of ESC 2, "P" of ESC P) are no
    // columns of the page.
    const size_t title = 29;
    EXPECT_EQ(r[top].substr(0, 10), "03-05-1985");
    EXPECT_EQ(r[top].substr(title), "VOLARIX CATALOG COMPARISON") << r[top];
    EXPECT_EQ(r[top + 1].size(), 8u) << "the time, hh:mm:ss";
    EXPECT_EQ(r[top + 2], "ONE" + std::string(36, ' ') + "TWO");
    EXPECT_EQ(r[top + 3], std::string(31, '-') + std::string(8, ' ') + std::string(31, '-'));
    EXPECT_EQ(r[top + 4], " FILE NAME      SIZE     DISK" + std::string(10, ' ') +
                              " FILE NAME      SIZE     DISK");
    EXPECT_EQ(r[top + 5], "------------  -------  --------" + std::string(8, ' ') +
                              "------------  -------  --------");
    EXPECT_EQ(r.count(top + 6), 0u);
    for (const auto& [row, text] : r) {
      if (row < top + 7) continue;
      EXPECT_LT(row, top + 7 + 55);
      if (text.size() > 39 && text.substr(0, 39) == std::string(39, ' ')) {
        EXPECT_EQ(right.count(text.substr(39)), 1u) << text;
        ++rights;
      } else if (text.size() > 30 && text.substr(30, 9) == " <MATCH> ") {
        EXPECT_EQ(left.count(rtrim(text.substr(0, 30))), 1u) << text;
        EXPECT_EQ(right.count(text.substr(39)), 1u) << text;
        EXPECT_EQ(rtrim(text.substr(0, 30)), text.substr(39));
        ++matches;
      } else {
        EXPECT_EQ(left.count(text), 1u) << text;
        ++lefts;
      }
    }
  }
  EXPECT_EQ(matches, 50);
  EXPECT_EQ(lefts, 100);
  EXPECT_EQ(rights, 100);
}

// VX7-READ's hardcopy of one disk in condensed print (SI) at 8 lines per
// inch (ESC 0): the disk's index line, a line of "=", then its files in two
// columns: name and 28 characters of description from column 1, the next
// half of the files from column 43.
TEST(Printout, AOneDiskHardcopyInCondensedPrint) {
  if (!haveTools()) GTEST_SKIP() << "poppler-utils is not installed";
  ReadFixture f;
  makeLargeCatalogue(f.dir);
  f.params.item(vx::kCode15cpi) = kEpsonCodes[0];
  f.params.item(vx::kCode12cpi) = kEpsonCodes[1];
  f.params.item(vx::kCode10cpi) = kEpsonCodes[2];
  f.params.item(vx::kCode8lpi) = kEpsonCodes[3];
  f.params.item(vx::kCode6lpi) = kEpsonCodes[4];
  f.run(ReadFixture::kStart + " \"5\" \"DISK0002\" Enter Enter Enter Enter \"Y\"");
  ASSERT_NE(f.machine->printed(), "") << f.machine->visibleText();
  const std::string prn = f.dir + "/PRINTER.PRN";
  writeHostFile(prn, f.machine->printed());
  const std::string pdf = f.dir + "/hardcopy.pdf";
  ASSERT_EQ(printout(shellQuote(prn) + " -o " + shellQuote(pdf)), 0);
  keepFirstPage(pdf, "hardcopy", prn);

  // DISK0002's records: its volume entry, then its files in name order.
  std::vector<std::string> files;
  for (const std::string& r : records(f.file("VX7-FILE.DTA")))
    if (r.substr(12, 8) == "DISK0002" && r.substr(20, 10) != "Vol. Name ") files.push_back(r);
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 49u);
  const auto pages = pdfWords(pdf);
  ASSERT_EQ(pages.size(), 1u);
  auto r = rows(pages[0], 120.0 / 7, 8);
  ASSERT_EQ(r.count(-1), 0u) << r[-1];
  EXPECT_EQ(r[1], "DISK0002 Double-Sided 9-sect   1K free");
  EXPECT_EQ(r[2], std::string(38, '='));
  const size_t half = (files.size() + 1) / 2;
  EXPECT_EQ(r.size(), 2 + half);
  for (size_t i = 0; i < half; ++i) {
    std::string want = files[i].substr(0, 12) + " " + files[i].substr(30, 28);
    if (i + half < files.size())
      want += " " + files[i + half].substr(0, 12) + " " + files[i + half].substr(30, 28);
    EXPECT_EQ(r[3 + static_cast<int>(i)], rtrim(want)) << "line " << i + 3;
  }
}

// The first line stands inside the page, the document is titled by the
// printer file, and the summary on standard error says which printer was
// used: guessed from the first page, whose Epson codes outweigh the IDS
// bytes of a later page, or named.
TEST(Printout, TheFirstLineInsideThePageAndThePrinterSaid) {
  if (!haveTools()) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/LISTING.PRN", "\x1b" "M" "TOP LINE\r\n\x0c" "page two \x1e\x1f\x1d\r\n");
  int status = 0;
  const std::string out = commandOutput(shellQuote(cli()) + " printout " +
                                            shellQuote(dir + "/LISTING.PRN") + " 2>" +
                                            shellQuote(dir + "/err"),
                                        &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(readHostFile(dir + "/err"),
            "volarix printout: " + dir + "/LISTING.pdf: 2 pages as the Epson/IBM printer "
            "printed them (by the codes of its first page; --printer names another)\n"
            "volarix printout: 3 codes the Epson/IBM printer does not know, shown as their "
            "symbols: RS (30) on page 2 line 1, US (31) on page 2 line 1, GS (29) on page 2 "
            "line 1\n");
  const std::string pdf = dir + "/LISTING.pdf";
  const std::string bbox = commandOutput("pdftotext -bbox -f 1 -l 1 " + shellQuote(pdf) + " -");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bbox, m, std::regex(R"re(<word xMin="[0-9.]+" yMin="([0-9.-]+)" xMax="[0-9.]+" yMax="[0-9.]+">TOP</word>)re")))
      << bbox;
  EXPECT_GE(std::stod(m.str(1)), 0.0) << bbox;
  EXPECT_NE(commandOutput("pdfinfo " + shellQuote(pdf)).find("Title:           LISTING.PRN"),
            std::string::npos);
  std::string said;
  EXPECT_EQ(printout(shellQuote(dir + "/LISTING.PRN") + " --printer okidata", &said), 0);
  EXPECT_NE(said.find("as the Okidata printer printed them (named by --printer)"),
            std::string::npos)
      << said;
}

// The text pages, and what the command says of a file it cannot print.
TEST(Printout, TextPagesAndTheCommandsAnswers) {
  const std::string dir = makeTempDir();
  writeHostFile(dir + "/P.PRN", "\x1b" "M\x1b" "2" " Title\r\n\xc9\xcd\xbb\x1b" "E\r\n\x0c\r\nnext\r\n\x0c");
  std::string said;
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " --text", &said), 0);
  EXPECT_EQ(said,
            " Title\n\u2554\u2550\u2557\u2190E\n\f\nnext\n\f"
            "volarix printout: 1 code the Epson/IBM printer does not know, shown as its symbol: "
            "ESC (27) on page 1 line 2\n");
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " --text -o " + shellQuote(dir + "/p.txt"), &said), 0);
  EXPECT_EQ(readHostFile(dir + "/p.txt"), " Title\n\u2554\u2550\u2557\u2190E\n\f\nnext\n\f");
  // As an IDS printer, ESC M is unknown too.
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " --text --printer ids", &said), 0);
  EXPECT_NE(said.find("3 codes the IDS printer does not know"), std::string::npos) << said;

  writeHostFile(dir + "/EMPTY.PRN", "");
  EXPECT_EQ(printout(shellQuote(dir + "/EMPTY.PRN"), &said), 1);
  EXPECT_EQ(said, "volarix printout: " + dir + "/EMPTY.PRN is empty: nothing was printed\n");
  EXPECT_FALSE(hostFileExists(dir + "/EMPTY.pdf"));
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " -o " + shellQuote(dir + "/P.PRN"), &said), 2);
  EXPECT_EQ(said, "volarix printout: " + dir + "/P.PRN is the printer file itself: name another with -o\n");
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " -o " + shellQuote(dir + "/no/such/x.pdf"), &said), 2);
  EXPECT_NE(said.find("volarix printout: "), std::string::npos) << said;
  EXPECT_FALSE(hostFileExists(dir + "/no"));
  EXPECT_EQ(printout(shellQuote(dir + "/NONE.PRN"), &said), 2);
  EXPECT_EQ(printout(shellQuote(dir + "/P.PRN") + " --cpi 11", &said), 2);
}
