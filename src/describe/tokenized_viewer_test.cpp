// The viewer of tokenized BASIC programs: the decoding against hand-made
// bytes and against programs saved by a real interpreter (pcbasic), and the
// paging screen driven by keys.
#include "describe/tokenized_viewer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "describe/cat_fixture.h"
#include "platform/scripted_machine.h"
#include "support/test_support.h"

namespace {

using vx::LineEnd;

// Appends byte by byte, so zero codes stay in the string; a string built from a C literal would
// end at the first of them.
std::string bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

// A program file of lines (number, coded text): mark, then per line a link
// (any non-zero value), the number, the text and 0; then two zero bytes.
std::string program(const std::vector<std::pair<int, std::string>>& lines) {
  // The number is stored low byte first: 40000 is 0x9C40 and becomes 0x40, 0x9C. Callers add no
  // terminator to a line's text, since the 0 is appended here.
  std::string s = bytes({255});
  for (const auto& [number, text] : lines) {
    s += bytes({0x34, 0x12, number & 255, number >> 8});
    s += text;
    s += '\0';
  }
  return s + bytes({0, 0});
}

// ---------------------------------------------------------------------------
// Keyword tables

TEST(BasicKeywords, TablesAtTheirCodes) {
  // A second of 0 marks a one-byte code and picks the one-argument basicKeyword below; any other
  // value picks the two-byte lookup.
  struct Case {
    int first, second;
    std::string keyword;
  };
  // Many rows sit on the edge of a table: 128 and 245 lie just outside the one-byte range, 134,
  // 158 and 165 are the last keywords after 253, 254 and 255, and the code after each gives "NU".
  // 252 is no first byte of a pair, so it gives "".
  const std::vector<Case> cases = {
      {129, 0, "END"},   {143, 0, "REM"},    {154, 0, "NU"},      {161, 0, "ELSE"},
      {177, 0, "WHILE"}, {185, 0, "RANDOMIZE"}, {203, 0, "NU"},   {206, 0, "TAB("},
      {210, 0, "SPC("},  {217, 0, "'"},      {222, 0, "INKEY$"},  {229, 0, "NU"},
      {230, 0, ">"},     {243, 0, "MOD"},    {244, 0, "\\"},      {128, 0, ""},
      {245, 0, ""},      {253, 129, "CVI"},  {253, 134, "MKD$"},  {253, 135, "NU"},
      {254, 129, "FILES"}, {254, 158, "PMAP"}, {254, 159, "NU"},  {255, 129, "LEFT$"},
      {255, 165, "LOF"}, {255, 166, "NU"},   {255, 128, ""},      {252, 129, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    EXPECT_EQ(c.second ? vx::basicKeyword(c.first, c.second) : vx::basicKeyword(c.first),
              c.keyword);
  }
}

// ---------------------------------------------------------------------------
// Numbers

TEST(BasicNumbers, MicrosoftBinaryFormat) {
  // Hand-worked: exponent byte last (bias 128, mantissa 0.1xxx), sign in the
  // top bit of the byte before.
  const uint8_t half[4] = {0x00, 0x00, 0x00, 0x80};
  // Exponent 0x81 is 129 - 128 = 1. The byte 0x40 with the implied top bit is 0xC0, a mantissa of
  // 0.75, and 0.75 * 2 = 1.5.
  const uint8_t one_and_half[4] = {0x00, 0x00, 0x40, 0x81};
  // The top bit of 0xA0 is the sign, and the implied mantissa bit takes its place: 0xA0 / 256 =
  // 0.625. Exponent 0x84 gives 2^4, so the value is -10.
  const uint8_t minus_ten[4] = {0x00, 0x00, 0xA0, 0x84};
  // The mantissa bytes are not zero on purpose: exponent 0 alone makes the value 0, whatever the
  // others hold.
  const uint8_t zero[4] = {0x12, 0x34, 0x56, 0x00};
  const uint8_t largest[4] = {0xFF, 0xFF, 0x7F, 0xFF};
  EXPECT_EQ(vx::mbfSingle(half), 0.5L);
  EXPECT_EQ(vx::mbfSingle(one_and_half), 1.5L);
  EXPECT_EQ(vx::mbfSingle(minus_ten), -10.0L);
  EXPECT_EQ(vx::mbfSingle(zero), 0.0L);
  // The mantissa is 24 one bits, 16777215 / 2^24, times 2^(255 - 128). Taking the bias 128 and the
  // 24 bits together gives 152.
  EXPECT_EQ(vx::mbfSingle(largest), std::ldexp(16777215.0L, 255 - 152));

  const uint8_t d_one[8] = {0, 0, 0, 0, 0, 0, 0x00, 0x81};
  // Exponent 0x7D is 125 - 128 = -3, and the mantissa has 56 bits, which makes the -59 in the
  // check below.
  const uint8_t d_tenth[8] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D};
  const uint8_t d_minus_three[8] = {0, 0, 0, 0, 0, 0, 0xC0, 0x82};
  EXPECT_EQ(vx::mbfDouble(d_one), 1.0L);
  EXPECT_EQ(vx::mbfDouble(d_minus_three), -3.0L);
  // 0x4CCCCCCCCCCCCD | 2^55 over 2^(56 + 3).
  EXPECT_EQ(vx::mbfDouble(d_tenth), std::ldexp(static_cast<long double>(0xCCCCCCCCCCCCCDULL), -59));
}

TEST(BasicNumbers, DecimalForm) {
  struct Case {
    long double value;
    bool dbl;
    std::string text;
  };
  // The rows go in pairs around the limit of digits. For a single, 1234567 fits in 7 digits, while
  // 12345678 is rounded to 1.234568E+07; 1e-7 needs 7 places and stays plain, while 1.5e-7 needs 8
  // and takes an exponent. The doubles do the same at 16 digits.
  const std::vector<Case> cases = {
      {0.5L, false, ".5"},
      {1.5L, false, "1.5"},
      {-1.5L, false, "-1.5"},
      {0, false, "0"},
      {1234567, false, "1234567"},
      {12345678, false, "1.234568E+07"},
      {1e7L, false, "1E+07"},
      {1e-7L, false, ".0000001"},
      {1e-8L, false, "1E-08"},
      {1.5e-7L, false, "1.5E-07"},
      {40000, false, "40000"},
      {1.7014118e38L, false, "1.701412E+38"},
      {1e15L, true, "1000000000000000"},
      {1e16L, true, "1D+16"},
      {1e-16L, true, ".0000000000000001"},
      {1.5e-16L, true, "1.5D-16"},
      {1.0L / 3.0L, true, ".3333333333333333"},
      {123456789012345.6L, true, "123456789012345.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vx::basicDecimal(c.value, c.dbl), c.text);
  }
}

// ---------------------------------------------------------------------------
// Decoding hand-made bytes

struct DecodeCase {
  // Shown by SCOPED_TRACE, so a failure names the row it came from.
  const char* what;
  std::string text;      // the coded text of line 10
  std::string listing;   // what line 10 lists as
  // Rows that give no end expect the whole program to decode; the rows with CodingError expect
  // listing to hold only what came before the bad code.
  LineEnd end = LineEnd::ProgramEnd;
};

TEST(TokenizedDecoder, CodesOfALine) {
  // Codes 17 to 26 are the digits 0 to 9, so 0x12 lists as 1 and 0x13 as 2. After 0x0E the two
  // bytes are an unsigned line number (0x40, 0x9C is 40000); after 0x1C they are a signed integer
  // (0xFB, 0xFF is -5). In the last row the bytes stop after 0xFD, and the 0 that program() adds
  // becomes the bad second byte. A literal such as "\x91" "B" is split because B would otherwise
  // be read as another hex digit.
  const std::vector<DecodeCase> cases = {
      {"keyword codes inside quotes are not decoded", bytes({0x91, ' ', '"', 'A', 0x91, 'B', '"'}),
       "10 PRINT \"A\x91" "B\""},
      {"a string ends at the line end", bytes({0x91, '"', 'A', 0x89}), "10 PRINT\"A\x89"},
      {"apostrophe comment after a statement", "A" + bytes({0xE7, 0x12, ':', 0x8F, 0xD9}) + "NOTE",
       "10 A=1'NOTE"},
      {"REM statement after a colon keeps its byte", "B" + bytes({0xE7, 0x13, ':', 0x8F}) + " NOTE",
       "10 B=2:REM NOTE"},
      {"REM right at the line end", "B" + bytes({':', 0x8F}), "10 B:REM"},
      {"colon colon apostrophe", "A" + bytes({0xE7, 0x12, ':', ':', 0x8F, 0xD9}) + "NOTE",
       "10 A=1:'NOTE"},
      {"three colons", bytes({':', ':', ':', 0x81}), "10 :::END"},
      {"colon before ELSE is not shown", bytes({0x8B, ' ', 'A', ' ', 0xCD, ' ', 0x0E, 20, 0, ' ', ':',
                                                0xA1, ' ', 0x0E, 30, 0}),
       "10 IF A THEN 20 ELSE 30"},
      {"colon before another keyword", bytes({0x91, ':', 0x91}), "10 PRINT:PRINT"},
      {"comment text as glyphs", bytes({0x8F, 9, 0x91, 0xFF, 1, 0x0C}), "10 REM\t\x91\xFF\x01\x0C"},
      {"apostrophe comment with a tab", bytes({':', 0x8F, 0xD9, 9, 0xC8, '"'}), "10 '\t\xC8\""},
      {"apostrophe code alone starts a comment", bytes({0xD9, 0x8F, 0x91}), "10 '\x8F\x91"},
      {"octal and hexadecimal", bytes({0x0C, 31, 0, '+', 0x0B, 31, 0, '+', 0x0C, 0xFF, 0xFF, '+',
                                       0x0B, 0, 0, '+', 0x0C, 0, 0x10}),
       "10 &H1F+&O37+&HFFFF+&O0+&H1000"},
      {"line reference", bytes({0x89, ' ', 0x0E, 0x40, 0x9C}), "10 GOTO 40000"},
      {"digits and small integers", bytes({17, 18, 19, 20, 21, 22, 23, 24, 25, 26, ',', 0x0F, 200,
                                           ',', 0x0F, 0}),
       "10 0123456789,200,0"},
      {"two-byte integers", bytes({0x1C, 0xFF, 0x7F, ',', 0x1C, 0x00, 0x01, ',', 0x1C, 0xFB, 0xFF}),
       "10 32767,256,-5"},
      {"single and double constants", bytes({0x1D, 0, 0, 0x40, 0x81, ',', 0x1F, 0, 0, 0, 0, 0, 0,
                                             0x00, 0x81, ',', 0x1E, 0, 0, 0, 0, 0, 0, 0xC0, 0x82}),
       "10 1.5!,1#,-3#"},
      {"codes that show nothing", bytes({'A', 13, 16, 27, 128, 245, 246, 247, 248, 249, 250, 251,
                                         252, 'B'}),
       "10 AB"},
      {"integer division", bytes({'A', 0xF4, 0x13}), "10 A\\2"},
      {"WHILE leaves out the plus after it", bytes({0xB1, 0xE9, ' ', 'A', ':', 0xB1, ' ', 0xE9}),
       "10 WHILE A:WHILE +"},
      {"two-byte keywords", bytes({0xFF, 0x81, 0xFD, 0x86, 0xFE, 0x9E, 0xFE, 0x9F}),
       "10 LEFT$MKD$PMAPNU"},
      {"REM without colon shows REM", bytes({0x8F, ' ', 'X'}), "10 REM X"},
      {"a tab outside quotes", bytes({0x91, ' ', 9, 'A'}), "10 PRINT ", LineEnd::CodingError},
      {"a tab inside quotes", bytes({0x91, '"', 9, '"'}), "10 PRINT\"\t\""},
      {"codes 1 to 10", bytes({'A', 1}), "10 A", LineEnd::CodingError},
      {"code 10", bytes({10}), "10 ", LineEnd::CodingError},
      {"second keyword byte below 129", bytes({'A', 0xFE, 0x80}), "10 A", LineEnd::CodingError},
      {"second keyword byte 0", bytes({0xFD}), "10 ", LineEnd::CodingError},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const vx::TokenizedListing l = vx::listTokenizedProgram(program({{10, c.text}, {20, "\x81"}}));
    ASSERT_FALSE(l.lines.empty());
    EXPECT_EQ(l.lines[0], c.listing);
    EXPECT_EQ(l.end, c.end);
    if (c.end == LineEnd::ProgramEnd) {
      ASSERT_EQ(l.lines.size(), 2u);
      EXPECT_EQ(l.lines[1], "20 END");
    } else {
      EXPECT_EQ(l.lines.size(), 1u);
    }
  }
}

TEST(TokenizedDecoder, LineNumbersAndTheEnd) {
  const vx::TokenizedListing l =
      vx::listTokenizedProgram(program({{0, ""}, {40000, "\x81"}, {65535, "A"}}) + "\x1A junk");
  // Line numbers are unsigned up to 65535, an empty line keeps the blank after its number, and the
  // bytes after the two zero bytes are not read as a line.
  EXPECT_EQ(l.lines, (std::vector<std::string>{"0 ", "40000 END", "65535 A"}));
  EXPECT_EQ(l.end, LineEnd::ProgramEnd);
  // A link with one zero byte is not the end.
  const vx::TokenizedListing half = vx::listTokenizedProgram(bytes({255, 0, 1, 5, 0, 0x81, 0, 0, 0}));
  // After the mark come the link 0, 1, the number 5, 0, the END code and the 0 that closes the
  // line. A decoder that looked at the first link byte alone would stop here with no lines.
  EXPECT_EQ(half.lines, std::vector<std::string>{"5 END"});
  EXPECT_EQ(half.end, LineEnd::ProgramEnd);
  EXPECT_TRUE(vx::listTokenizedProgram(bytes({255, 0, 0})).lines.empty());
}

TEST(TokenizedDecoder, TruncatedFileIsAnError) {
  const std::vector<std::pair<int, std::string>> lines = {
      {10, bytes({0x91, ' ', '"', 'A', '"', ':', 0x8F, 0xD9, 'X'})},
      {20, bytes({0x1F, 0, 0, 0, 0, 0, 0, 0, 0x81})},
      {30, bytes({0x1C, 1, 0})}};
  // What the whole file lists as. For a cut file, each complete line must equal its entry and the
  // broken line must be the beginning of its entry.
  const std::vector<std::string> listing = {"10 PRINT \"A\"'X", "20 1#", "30 1"};
  const std::string whole = program(lines);
  // Where each line ends in the file (the byte after its 0).
  std::vector<size_t> line_end;
  size_t at = 1;
  // Starts at 1 for the mark and adds 4 bytes of link and number, the text and the closing 0. The
  // first line has 9 bytes of text and ends at 1 + 4 + 9 + 1 = 15; the others end at 29 and 37.
  for (const auto& l : lines) line_end.push_back(at += 4 + l.second.size() + 1);

  // Every cut short of the final two zero bytes is an error on the line
  // that was cut, after the whole lines before it.
  for (size_t cut = 0; cut + 2 < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Kept in a named variable because the decoder holds only a view of the bytes; a temporary
    // passed to its constructor would be gone before the first nextLine.
    const std::string cut_file = whole.substr(0, cut);
    vx::TokenizedDecoder d(cut_file);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string text;
      const LineEnd end = d.nextLine(text);
      // With a cut at 20, the first line (ending at 15) is whole and the second (ending at 29)
      // must give the error. The longest cut tried is 36, one short of the third line's end, so
      // each cut breaks one of the three lines.
      if (cut >= line_end[i]) {
        EXPECT_EQ(end, LineEnd::Line);
        EXPECT_EQ(text, listing[i]);
        continue;
      }
      EXPECT_EQ(end, LineEnd::CodingError);
      // The text of a broken line depends on where the cut fell, so it is only required to be a
      // prefix of the full line.
      EXPECT_EQ(listing[i].compare(0, text.size(), text), 0) << text;
      EXPECT_LE(text.size(), listing[i].size());
      break;
    }
    EXPECT_EQ(vx::listTokenizedProgram(cut_file).end, LineEnd::CodingError);
  }
  const vx::TokenizedListing l = vx::listTokenizedProgram(whole);
  EXPECT_EQ(l.end, LineEnd::ProgramEnd);
  EXPECT_EQ(l.lines, listing);
}

TEST(TokenizedDecoder, KeyCheckStopsAtOnce) {
  const std::string file = program({{10, "ABC"}, {20, "\"XY\""}, {30, ":\x8F NOTE"}});
  struct Case {
    // Counted over the whole file, not per line: checks below is not reset between lines.
    int stop_at;  // the check that says stop (1 = first)
    int line;     // on which line
    std::string partial;
  };
  // One check per code; inside strings and comments one per byte.
  const std::vector<Case> cases = {{1, 0, "10 "}, {3, 0, "10 AB"}, {5, 1, "20 "},
                                   {7, 1, "20 \"X"}, {11, 2, "30 :REM "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_at);
    vx::TokenizedDecoder d(file);
    int checks = 0;
    const auto key = [&] { return ++checks == c.stop_at; };
    std::string text;
    for (int i = 0; i < c.line; ++i) {
      // nextLine appends to text, so the line before must be cleared away first.
      text.clear();
      ASSERT_EQ(d.nextLine(text, key), LineEnd::Line);
    }
    text.clear();
    EXPECT_EQ(d.nextLine(text, key), LineEnd::KeyPressed);
    EXPECT_EQ(text, c.partial);
  }
}

TEST(TokenizedDecoder, RandomBytesNeverCrash) {
  // A fixed seed gives the same 3000 files on every run, so a failure can be repeated.
  std::mt19937 rng(1985);
  int errors = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string file(1 + rng() % 400, '\0');
    for (char& c : file) c = static_cast<char>(rng());
    // Only the mark is forced; the rest, 0 to 399 bytes, is random, and a file of the mark alone
    // is possible.
    file[0] = '\xFF';
    const vx::TokenizedListing l = vx::listTokenizedProgram(file);
    if (l.end == LineEnd::CodingError) ++errors;
    // No key check is passed here, so this end could only come from a mistake in the decoder.
    EXPECT_NE(l.end, LineEnd::KeyPressed);
    size_t total = 0;
    for (const std::string& line : l.lines) total += line.size();
    // No listing grows out of all proportion to the file.
    EXPECT_LE(total, file.size() * 24 + 8);
  }
  // Makes sure that the random files do reach the error paths: more than two thirds of them must
  // end in a coding error.
  EXPECT_GT(errors, 2000);
}

// ---------------------------------------------------------------------------
// Against a real interpreter: pcbasic saves the programs in tokenized form
// and lists them.

bool havePcbasic() { return vxtest::runCommand("command -v pcbasic >/dev/null 2>&1") == 0; }

// The other two fields are filled only when failure is "", so the tests assert that before they
// use them.
struct Saved {
  std::string failure;  // "" when pcbasic saved and listed the program
  std::string tokenized;
  std::vector<std::string> listing;  // the interpreter's own LIST
};

// Trailing line ends and the end mark 0x1A go first, so that the last line is not followed by an
// empty one: "A\r\nB\r\n\x1A" gives "A" and "B". Empty lines at the end are lost the same way, and
// an empty text gives one empty line.
std::vector<std::string> splitCrLf(std::string text) {
  while (!text.empty() && (text.back() == '\x1A' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  std::vector<std::string> out;
  size_t p = 0;
  while (p <= text.size()) {
    size_t e = text.find("\r\n", p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// One run of pcbasic in dir; "" when it did what was asked (wrote `made`),
// else what went wrong with all that it said. pcbasic keeps its settings in
// the home folder and makes them on its first run there: every run gets a
// fresh home of its own, so that no run reads settings another is still
// writing and nothing a user's home holds counts.
std::string runPcbasic(const std::string& dir, const std::string& args, const std::string& made) {
  const std::string home = vxtest::makeTempDir();
  const std::string q = vxtest::shellQuote(dir), h = vxtest::shellQuote(home);
  int status = 0;
  const std::string said = vxtest::commandOutput(
      "cd " + q + " && HOME=" + h + " XDG_CONFIG_HOME=" + h + "/.config XDG_DATA_HOME=" + h +
          "/.local/share XDG_CACHE_HOME=" + h + "/.cache XDG_STATE_HOME=" + h +
          "/.local/state pcbasic " + args + " </dev/null 2>&1",
      &status);
  // Exit status 0 is not taken as enough; the file asked for must also be there with something in
  // it.
  if (status == 0 && !vxtest::readHostFile(dir + "/" + made).empty()) return "";
  return "pcbasic " + args + " gave status " + std::to_string(status) + " and " +
         (vxtest::readHostFile(dir + "/" + made).empty() ? "no " + made : made) + "; it said:\n" +
         said;
}

// Saves the source lines with pcbasic and converts the saved file back to
// text. `failure` says what went wrong at the first step that failed (the
// caller stops there); a lost line fails the test.
Saved saveWithPcbasic(const std::vector<std::string>& source) {
  const std::string dir = vxtest::makeTempDir();
  std::string text;
  for (const std::string& l : source) text += l + "\r\n";
  vxtest::writeHostFile(dir + "/P.BAS", text);
  Saved s;
  s.failure = runPcbasic(dir, "P.BAS P.TOK --convert=B", "P.TOK");
  // The text form is made from P.TOK, not from the source, so tokenized and listing describe the
  // same saved bytes.
  if (s.failure.empty()) s.failure = runPcbasic(dir, "P.TOK P.ASC --convert=A", "P.ASC");
  if (!s.failure.empty()) return s;
  s.tokenized = vxtest::readHostFile(dir + "/P.TOK");
  s.listing = splitCrLf(vxtest::readHostFile(dir + "/P.ASC"));
  EXPECT_EQ(s.tokenized.substr(0, 1), "\xFF");
  EXPECT_EQ(s.listing.size(), source.size()) << "pcbasic dropped a line";
  return s;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the helper and the test would go on.
#define REQUIRE_PCBASIC()                                                             \
  do {                                                                                \
    if (!havePcbasic()) GTEST_SKIP() << "pcbasic is not installed (Debian: python3-pcbasic)"; \
  } while (0)

std::vector<std::string> allKeywords() {
  std::vector<std::string> out;
  for (int c = 129; c <= 244; ++c)
    if (vx::basicKeyword(c) != "NU") out.emplace_back(vx::basicKeyword(c));
  // Each two-byte table is walked from 129 until the first "NU", which marks its end. In the
  // one-byte range "NU" codes lie between keywords, so there they are left out one by one.
  for (int first : {253, 254, 255})
    for (int second = 129; vx::basicKeyword(first, second) != "NU"; ++second)
      out.emplace_back(vx::basicKeyword(first, second));
  return out;
}

TEST(TokenizedAgainstInterpreter, EveryKeyword) {
  REQUIRE_PCBASIC();
  const std::vector<std::string> keywords = allKeywords();
  // 129 to 244 are 116 codes, 14 of them without a keyword; the tables after 253, 254 and 255 hold
  // 6, 30 and 37. That makes 175, and a keyword lost from a table fails here before pcbasic is
  // run.
  ASSERT_EQ(keywords.size(), 116u - 14u + 6u + 30u + 37u);
  std::vector<std::string> source;
  for (size_t i = 0; i < keywords.size(); ++i)
    source.push_back(std::to_string(10 * (i + 1)) + " A " + keywords[i] + " B");
  const Saved s = saveWithPcbasic(source);
  ASSERT_EQ(s.failure, "");
  const vx::TokenizedListing ours = vx::listTokenizedProgram(s.tokenized);
  EXPECT_EQ(ours.end, LineEnd::ProgramEnd);
  EXPECT_EQ(ours.lines, s.listing);
  // The listing must also equal the source as typed. Agreement with the interpreter alone would
  // not show that each keyword was taken as a keyword and given back unchanged.
  EXPECT_EQ(ours.lines, source);
}

TEST(TokenizedAgainstInterpreter, StatementsStringsCommentsAndConstants) {
  REQUIRE_PCBASIC();
  // Words such as PRINT and GOTO also stand inside strings, comments and DATA, and bytes above 127
  // inside strings and comments, to check that only real codes become keywords.
  const std::vector<std::string> source = {
      "10 PRINT \"HELLO\"",
      "20 A=1:'NOTE",
      "30 B=2:REM NOTE",
      "40 IF A THEN 10 ELSE 20",
      "50 IF A=1 THEN PRINT \"X\" ELSE GOTO 40000",
      "60 X=&H1F+&O37+&HFFFF+&H0+&O177777+300+32767+255+10+0+9",
      "70 WHILE A<5:A=A\\2:WEND",
      "80 PRINT LEFT$(\"AB\",1);CVI(A$);DATE$;MKD$(1);TIMER",
      "90 ON ERROR GOTO 0:RESUME NEXT",
      "100 PRINT \"A:REM B\";\"'\";\"GOTO 10\"",
      "110 REM \tTAB \x82\xC4 IF PRINT",
      "120 A=1 ' \x82 PRINT \"",
      "130 DATA 1,\"A\",PRINT,2",
      "140 GOSUB 140:RESTORE 130:RUN 10:LIST 10-20",
      "150 DEF FN A(X)=X^2 MOD 3 AND NOT Y OR Z XOR W EQV V IMP U",
      "160 LPRINT USING \"#.##\";A:PRINT#1,A$:PRINT SPC(5);TAB(3)",
      "170 PRINT \"\x82\xB3\xDB\"",
      "180 REM",
      "190 '",
      "200 A$=INKEY$:IF A$=\"\" THEN 200",
      "210 A=-5:B=-32767",
      "65529 END",
  };
  const Saved s = saveWithPcbasic(source);
  ASSERT_EQ(s.failure, "");
  const vx::TokenizedListing ours = vx::listTokenizedProgram(s.tokenized);
  EXPECT_EQ(ours.end, LineEnd::ProgramEnd);
  EXPECT_EQ(ours.lines, s.listing);
}

TEST(TokenizedAgainstInterpreter, SingleAndDoubleConstants) {
  REQUIRE_PCBASIC();
  // Many literals sit where the form changes: the digits a single or a double can show, the
  // smallest plain fractions, and values near the ends of a single's range.
  const std::vector<std::string> literals = {
      ".5", "1.5", "40000", "32768", "65535", "1234567!", "12345678!", "1E+07", "1E-2", ".0001",
      "1E-07", "1E-08", "1.5E-07", "1.234567E-05", "9.999999E+37", "3.14159", "123.456", "1E+38",
      "2.5E-39", ".1#", "1D+15", "1D+16", "1D-16", "1.5D-16", "1.23456789012345D-5",
      "123456789012345.6#", ".333333333333333333#", "1234567890123#", "12345678901234567#",
      "3.141592653589793#", "2#", "1.5#",
  };
  std::vector<std::string> source;
  for (size_t i = 0; i < literals.size(); ++i)
    source.push_back(std::to_string(10 * (i + 1)) + " A=" + literals[i]);
  const Saved s = saveWithPcbasic(source);
  ASSERT_EQ(s.failure, "");
  const vx::TokenizedListing ours = vx::listTokenizedProgram(s.tokenized);
  ASSERT_EQ(ours.lines.size(), s.listing.size());
  // Ours always ends a single with "!" and a double with "#"; the interpreter
  // writes the sign only where the digits alone would not tell the type. The
  // type is the code after "A=" (29 single, 31 double) in the saved bytes.
  size_t at = 1;
  for (size_t i = 0; i < ours.lines.size(); ++i) {
    SCOPED_TRACE(source[i]);
    // Each search starts where the last one stopped, so the lines are met in order. The two bytes
    // skipped are the A and the code for "=", which leaves at on the constant's type code.
    at = s.tokenized.find("A\xE7", at) + 2;
    ASSERT_LT(at, s.tokenized.size());
    const uint8_t type = static_cast<uint8_t>(s.tokenized[at]);
    ASSERT_TRUE(type == 29 || type == 31) << int(type);
    std::string expected = s.listing[i];
    const char suffix = type == 29 ? '!' : '#';
    // A sign the interpreter wrote itself is not doubled: "A=2#" stays as it is, while "A=.5"
    // becomes "A=.5!" before it is compared with ours.
    if (expected.back() != suffix) expected += suffix;
    EXPECT_EQ(ours.lines[i], expected);
  }
}

// ---------------------------------------------------------------------------
// The screen

const std::string kTitle = "GAME    .BAS   03/15/84   1234 bytes";  // 36 characters

// One view of one program on a scripted machine. Files and drives must be set before run, which
// builds the machine from config; row and attr read that machine's screen, so they are of use only
// after run.
struct ViewerRun {
  std::string dir = vxtest::makeTempDir();
  vx::MachineConfig config;
  std::unique_ptr<vx::ScriptedMachine> machine;
  std::unique_ptr<vx::Ui> ui;
  bool result = false;
  bool script_ran_out = false;

  ViewerRun() { config.current_dir = dir; }

  void put(const std::string& name, const std::string& file) {
    vxtest::writeHostFile(dir + "/" + name, file);
    // Drive B is mapped to the run's own folder only when a file is put there, so a run without
    // put has no drive at all unless the test sets one.
    config.drives['B'] = dir;
  }
  void run(const std::string& keys, const std::string& title = kTitle, const std::string& drive = "B") {
    machine = std::make_unique<vx::ScriptedMachine>(config);
    ui = std::make_unique<vx::Ui>(*machine, vx::EditorVariant::Cat);
    machine->type(keys);
    // ScriptEnd means that the viewer asked for a key when none was left. It is caught so that the
    // screen can be examined as it stood at that prompt; result then stays false.
    try {
      result = vx::viewTokenizedProgram(*ui, drive, title);
    } catch (const vx::ScriptEnd&) {
      script_ran_out = true;
    }
  }
  // Rows and columns count from 1 and both ends are included, so row(25, 23, 58) is 36 characters.
  // It reads the active page.
  std::string row(int r, int from = 1, int to = 80) const {
    const vx::Screen& s = machine->screen();
    return s.rowText(s.activePage(), r, from, to);
  }
  std::string rowTrimmed(int r) const {
    std::string t = row(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  int attr(int r, int c) const {
    const vx::Screen& s = machine->screen();
    return s.cell(s.activePage(), r, c).attr;
  }
};

// n lines "10 PRINT 1", "20 PRINT 2", ... as coded bytes.
std::string printLines(int n) {
  std::vector<std::pair<int, std::string>> lines;
  for (int i = 1; i <= n; ++i) lines.push_back({10 * i, "\x91 " + std::to_string(i)});
  return program(lines);
}

// 36 characters, which fill columns 23 to 58 of row 25; the answer field therefore begins at
// column 59.
const std::string kPrompt = "Press \x11\xC4\xC4\xD9 to continue, Esc to end  ";

void expectPageHeader(const ViewerRun& v) {
  // The title is 36 characters long and centred: 40 - 18 = 22 is its first column, so 21 blanks
  // stand before it and 23 after it.
  EXPECT_EQ(v.row(1), std::string(21, ' ') + kTitle + std::string(23, ' '));
  EXPECT_EQ(v.row(2, 30, 47), "(Saved in binary) ");
  EXPECT_EQ(v.rowTrimmed(2), std::string(29, ' ') + "(Saved in binary)");
  EXPECT_EQ(v.rowTrimmed(3), "");
}

TEST(TokenizedViewer, PagesOfTwentyLinesThenTheEnd) {
  ViewerRun v;
  v.put("GAME.BAS", printLines(25));
  v.run("Enter Enter");
  EXPECT_FALSE(v.script_ran_out);
  EXPECT_TRUE(v.result);
  EXPECT_EQ(v.machine->keysLeft(), 0u);
  // Second page: lines 21 to 25 from row 4, the end text on row 25.
  expectPageHeader(v);
  for (int i = 21; i <= 25; ++i) EXPECT_EQ(v.rowTrimmed(4 + i - 21), std::to_string(10 * i) + " PRINT " + std::to_string(i));
  // Row 9 held "60 PRINT 6" on the first page, so a blank here shows that the old page was
  // cleared.
  EXPECT_EQ(v.rowTrimmed(9), "");
  EXPECT_EQ(v.row(25, 28, 51), "End of file.  Press Esc.");
  EXPECT_EQ(v.row(25, 1, 27), std::string(27, ' '));
  EXPECT_EQ(v.row(25, 52), std::string(29, ' '));
  EXPECT_EQ(v.attr(25, 42), vx::makeAttr(7, 0));   // "P"
  EXPECT_EQ(v.attr(25, 48), vx::makeAttr(15, 0));  // "E" of Esc
  EXPECT_EQ(v.attr(25, 50), vx::makeAttr(15, 0));
  EXPECT_EQ(v.attr(25, 51), vx::makeAttr(7, 0));   // the final full stop
}

TEST(TokenizedViewer, FirstPageAndItsPrompt) {
  ViewerRun v;
  v.put("GAME.BAS", printLines(25));
  v.run("");  // the script runs out at the first prompt
  EXPECT_TRUE(v.script_ran_out);
  expectPageHeader(v);
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(v.rowTrimmed(3 + i), std::to_string(10 * i) + " PRINT " + std::to_string(i));
  EXPECT_EQ(v.rowTrimmed(24), "");
  EXPECT_EQ(v.row(25, 23, 58), kPrompt);
  EXPECT_EQ(v.attr(25, 28), vx::makeAttr(15, 0));  // the Enter picture
  EXPECT_EQ(v.attr(25, 34), vx::makeAttr(7, 0));
  EXPECT_EQ(v.attr(25, 47), vx::makeAttr(15, 0));  // Esc
  EXPECT_EQ(v.attr(25, 50), vx::makeAttr(7, 0));
  // The one-letter field follows the prompt.
  EXPECT_EQ(v.machine->screen().row(), 25);
  // The script ended while the viewer waited in the field, so the cursor still stands at its
  // start.
  EXPECT_EQ(v.machine->screen().col(), 59);
}

TEST(TokenizedViewer, KeysAtThePagePrompt) {
  struct Case {
    std::string keys;
    int first_line_shown;  // on row 4 at the end; 0: the view ended at the prompt
  };
  const std::vector<Case> cases = {
      {"Esc", 1}, {"\"q\" Esc", 21}, {"Down Esc", 21}, {"Enter Esc", 21},
      {"\"x\" \"y\" Esc", 41}, {"Enter Enter Enter", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ViewerRun v;
    v.put("GAME.BAS", printLines(45));
    v.run(c.keys);
    EXPECT_FALSE(v.script_ran_out);
    EXPECT_EQ(v.machine->keysLeft(), 0u);
    EXPECT_TRUE(v.result);
    EXPECT_EQ(v.rowTrimmed(4), std::to_string(10 * c.first_line_shown) + " PRINT " +
                                   std::to_string(c.first_line_shown));
  }
}

TEST(TokenizedViewer, TwentyLinesExactlyPromptBeforeTheEnd) {
  ViewerRun v;
  v.put("GAME.BAS", printLines(20));
  // The twentieth line fills the page, so the prompt comes before the end of the program has been
  // read. Enter then gives a page with the title and no lines, and Esc answers its end message.
  v.run("Enter Esc");
  EXPECT_EQ(v.machine->keysLeft(), 0u);
  EXPECT_FALSE(v.script_ran_out);
  EXPECT_EQ(v.rowTrimmed(4), "");
  EXPECT_EQ(v.row(25, 28, 51), "End of file.  Press Esc.");
}

TEST(TokenizedViewer, LongLinesTakeTheirRows) {
  // A line of 100 characters takes two rows: 10 such lines fill rows 4-23.
  std::vector<std::pair<int, std::string>> lines;
  for (int i = 1; i <= 11; ++i) lines.push_back({i, std::string(97, 'A')});
  ViewerRun v;
  v.put("GAME.BAS", program(lines));
  v.run("");
  EXPECT_TRUE(v.script_ran_out);
  EXPECT_EQ(v.row(22), "10 " + std::string(77, 'A'));
  EXPECT_EQ(v.rowTrimmed(23), std::string(20, 'A'));
  EXPECT_EQ(v.rowTrimmed(24), "");
  EXPECT_EQ(v.row(25, 23, 58), kPrompt);
}

TEST(TokenizedViewer, ErrorEndKeepsTheListing) {
  ViewerRun v;
  v.put("GAME.BAS", program({{10, "\x91 1"}, {20, "\x91\t2"}, {30, "\x81"}}));
  v.run("Esc");
  EXPECT_TRUE(v.result);
  EXPECT_FALSE(v.script_ran_out);
  EXPECT_EQ(v.machine->keysLeft(), 0u);
  EXPECT_EQ(v.rowTrimmed(4), "10 PRINT 1");
  EXPECT_EQ(v.rowTrimmed(5), "20 PRINT");
  EXPECT_EQ(v.rowTrimmed(6), "");
  EXPECT_EQ(v.row(25, 1, 25), std::string(25, ' '));
  EXPECT_EQ(v.row(25, 26, 53), "Error in file.  Press Esc.  ");
  EXPECT_EQ(v.attr(25, 47), vx::makeAttr(7, 0));
  EXPECT_EQ(v.attr(25, 48), vx::makeAttr(15, 0));  // Esc
  EXPECT_EQ(v.attr(25, 51), vx::makeAttr(7, 0));
}

TEST(TokenizedViewer, WaitsAtTheEndForEnterEscOrAnExtendedKey) {
  // In the first script the letter and the blank must be passed over and only Esc ends the wait;
  // had an earlier key ended it, keys would be left over.
  for (const std::string keys : {"\"a\" Space Esc", "Enter", "F1", "Up"}) {
    SCOPED_TRACE(keys);
    ViewerRun v;
    v.put("GAME.BAS", printLines(1));
    v.run(keys);
    EXPECT_FALSE(v.script_ran_out);
    EXPECT_EQ(v.machine->keysLeft(), 0u);
    EXPECT_EQ(v.rowTrimmed(4), "10 PRINT 1");
  }
}

TEST(TokenizedViewer, KeyWhileDrawingEndsAtOnce) {
  ViewerRun v;
  v.put("GAME.BAS", printLines(5));
  v.run("~Space");
  EXPECT_FALSE(v.script_ran_out);
  EXPECT_TRUE(v.result);
  EXPECT_EQ(v.machine->keysLeft(), 0u);  // the key was taken
  EXPECT_EQ(v.rowTrimmed(4), "10");
  EXPECT_EQ(v.rowTrimmed(5), "");
  EXPECT_EQ(v.row(25), std::string(80, ' '));
}

TEST(TokenizedViewer, FileThatCannotBeReadGivesFalse) {
  ViewerRun v;
  v.put("OTHER.BAS", printLines(1));
  // The title names GAME.BAS, but only OTHER.BAS is in the folder, so the drive exists and the
  // file does not. The second run below has no such drive either.
  v.run("Enter");
  EXPECT_FALSE(v.result);
  // The Enter is still in the script: the viewer returned without a prompt, since telling the user
  // is left to its caller.
  EXPECT_EQ(v.machine->keysLeft(), 1u);  // nothing asked
  v.machine->discardScript();
  ViewerRun w;
  w.run("Enter", kTitle, "Q");  // no such drive
  EXPECT_FALSE(w.result);
  EXPECT_EQ(w.machine->keysLeft(), 1u);
  w.machine->discardScript();
}

TEST(TokenizedViewer, NameFromTheTitle) {
  // A title of odd length starts at the integer part of 40 - half of it.
  const std::string odd = "NOEXT   .      03/15/84     12 byte";
  ASSERT_EQ(odd.size(), 35u);
  ViewerRun u;
  u.put("NOEXT", printLines(1));
  u.run("Enter", odd);
  // 40 less half of 35 is 22.5, cut to column 22: the same start as for a title of 36, with one
  // blank more after it.
  EXPECT_EQ(u.row(1), std::string(21, ' ') + odd + std::string(24, ' '));
  // The file is the one the record's file-name field names.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"NOEXT   .   ", "NOEXT"}, {"A       .B  ", "A.B"}, {"LONGNAMEXY  ", "LONGNAME"}};
  for (const auto& [field, name] : names) {
    SCOPED_TRACE(field);
    ViewerRun v;
    v.put(name, printLines(1));
    // Each field is 12 characters. An extension of blanks gives a name without a point, and a base
    // name longer than 8 is cut, so LONGNAMEXY opens LONGNAME.
    v.run("Enter", field + "   03/15/84     12 bytes");
    EXPECT_TRUE(v.result);
    EXPECT_EQ(v.rowTrimmed(4), "10 PRINT 1");
  }
}

TEST(TokenizedViewer, ProgramSavedByTheInterpreterOnADiskette) {
  REQUIRE_PCBASIC();
  std::vector<std::string> source;
  for (int i = 1; i <= 23; ++i)
    source.push_back(std::to_string(i * 10) + " IF X=" + std::to_string(i) +
                     " THEN PRINT \"LINE\";CHR$(65) ELSE GOTO 10:' COMMENT");
  const Saved s = saveWithPcbasic(source);
  ASSERT_EQ(s.failure, "");
  ViewerRun v;
  const std::string image = vxtest::makeImage(v.dir, "games.img", 360, "GAMES",
                                              {{"GAME.BAS", s.tokenized, 0, ""}});
  ASSERT_FALSE(image.empty());
  // Drive A is a diskette image here, where put maps a folder of the host; it must be set before
  // run builds the machine.
  v.config.drives['A'] = image;
  v.run("Enter Esc", kTitle, "A");
  EXPECT_TRUE(v.result);
  EXPECT_FALSE(v.script_ran_out);
  EXPECT_EQ(v.machine->keysLeft(), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.rowTrimmed(4 + i), s.listing[20 + i]);
  EXPECT_EQ(v.row(25, 28, 51), "End of file.  Press Esc.");
}

}  // namespace

// VX7-CAT's View file on a program the interpreter saved, on a diskette
// image: the listing, its pages and the way back to the entry screen.
TEST(TokenizedViewer, ViewFileOfVx7CatShowsASavedProgram) {
  REQUIRE_PCBASIC();
  std::vector<std::string> source;
  for (int i = 1; i <= 22; ++i)
    source.push_back(std::to_string(i * 10) + " PRINT \"LINE" + std::to_string(i) +
                     "\":REM " + std::to_string(i));
  const Saved s = saveWithPcbasic(source);
  ASSERT_EQ(s.failure, "");
  const std::vector<std::string> records = {
      vxtest::rec("GAMES       ", "GAMES", "Vol. Name ", "", "03/05/85", "     0"),
      vxtest::rec("GAME    .BAS", "GAMES", "", "", "03/05/85", "  1234"),
  };
  const std::string index = vxtest::indexText({{"GAMES", 1, 2}}, 2);
  const std::string title = "GAME    .BAS   03/05/85   1234 bytes";

  vxtest::CatFixture shown;
  const std::string image = vxtest::makeImage(shown.dir, "games.img", 360, "GAMES",
                                              {{"GAME.BAS", s.tokenized, 0, ""}});
  ASSERT_FALSE(image.empty());
  shown.mapDrive('A', image);
  shown.writeCatalogue(records, index);
  // To the second page; the keys run out at its end.
  shown.run("PgDn Alt-V \"A\" Enter");
  // The script is meant to end at the end message, so the viewer's screen is still up for the
  // checks below instead of the entry screen.
  ASSERT_TRUE(shown.ended_by_script);
  EXPECT_EQ(shown.row(1), vxtest::line80(std::string(21, ' ') + title));
  EXPECT_EQ(shown.row(2, 30, 46), "(Saved in binary)");
  EXPECT_EQ(shown.row(4), vxtest::line80(s.listing[20]));
  EXPECT_EQ(shown.row(5), vxtest::line80(s.listing[21]));
  EXPECT_EQ(shown.row(5), vxtest::line80("220 PRINT \"LINE22\":REM 22"));
  EXPECT_EQ(shown.row(25, 28, 51), "End of file.  Press Esc.");

  vxtest::CatFixture back;
  back.mapDrive('A', image);
  back.writeCatalogue(records, index);
  // Esc leaves the viewer, Alt-Q opens the leave menu and "3" takes DOS, which sets finished. It
  // would stay false if the viewer did not come back to the entry screen with its keys working.
  back.run("PgDn Alt-V \"A\" Enter Esc Alt-Q \"3\"");
  EXPECT_TRUE(back.finished);
  EXPECT_EQ(back.keysLeft(), 0u);
  // The record file still holds the two records and its end mark, byte for byte: viewing a file
  // writes nothing to the catalogue.
  EXPECT_EQ(back.dta(), records[0] + records[1] + vxtest::endMark());
}
