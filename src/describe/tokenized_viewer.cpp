/*
 * Turns a BASIC program saved in tokenized form back into listing text, either collected as a list
 * of lines or shown page by page. The decoder goes through the file once from front to back; each
 * call of nextLine appends one program line to the caller's string and tells by its LineEnd how
 * that line ended. Both users call it until the answer is something other than Line, and keep the
 * text that came before an error. Reads are checked against the end of the file, so a file cut
 * short ends as a coding error. Numbers are stored in binary and go through the conversion
 * functions before they join the text.
 */
#include "describe/tokenized_viewer.h"

#include "describe/describe_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vx {

namespace {

// Codes 129 to 244. 210 is "SPC(" with its parenthesis, as TAB( is: the
// interpreter stores the parenthesis in the keyword. 244 is the integer
// division sign.
constexpr std::array<std::string_view, 116> kOneByte = {
    "END",    "FOR",    "NEXT",   "DATA",    "INPUT",  "DIM",     "READ",    "LET",
    "GOTO",   "RUN",    "IF",     "RESTORE", "GOSUB",  "RETURN",  "REM",     "STOP",
    "PRINT",  "CLEAR",  "LIST",   "NEW",     "ON",     "WAIT",    "DEF",     "POKE",
    "CONT",   "NU",     "NU",     "OUT",     "LPRINT", "LLIST",   "NU",      "WIDTH",
    "ELSE",   "TRON",   "TROFF",  "SWAP",    "ERASE",  "EDIT",    "ERROR",   "RESUME",
    "DELETE", "AUTO",   "RENUM",  "DEFSTR",  "DEFINT", "DEFSNG",  "DEFDBL",  "LINE",
    "WHILE",  "WEND",   "CALL",   "NU",      "NU",     "NU",      "WRITE",   "OPTION",
    "RANDOMIZE", "OPEN", "CLOSE", "LOAD",    "MERGE",  "SAVE",    "COLOR",   "CLS",
    "MOTOR",  "BSAVE",  "BLOAD",  "SOUND",   "BEEP",   "PSET",    "PRESET",  "SCREEN",
    "KEY",    "LOCATE", "NU",     "TO",      "THEN",   "TAB(",    "STEP",    "USR",
    "FN",     "SPC(",   "NOT",    "ERL",     "ERR",    "STRING$", "USING",   "INSTR",
    "'",      "VARPTR", "CSRLIN", "POINT",   "OFF",    "INKEY$",  "NU",      "NU",
    "NU",     "NU",     "NU",     "NU",      "NU",     ">",       "=",       "<",
    "+",      "-",      "*",      "/",       "^",      "AND",     "OR",      "XOR",
    "EQV",    "IMP",    "MOD",    "\\",
};

// The second byte of a two-byte keyword, less 129, is the index in this table and the next two:
// 253 129 is CVI, 255 130 is RIGHT$.
constexpr std::array<std::string_view, 6> k253 = {"CVI", "CVS", "CVD", "MKI$", "MKS$", "MKD$"};

constexpr std::array<std::string_view, 30> k254 = {
    "FILES",  "FIELD", "SYSTEM", "NAME",  "LSET",  "RSET",  "KILL",    "PUT",
    "GET",    "RESET", "COMMON", "CHAIN", "DATE$", "TIME$", "PAINT",   "COM",
    "CIRCLE", "DRAW",  "PLAY",   "TIMER", "ERDEV", "IOCTL", "CHDIR",   "MKDIR",
    "RMDIR",  "SHELL", "ENVIRON", "VIEW", "WINDOW", "PMAP",
};

constexpr std::array<std::string_view, 37> k255 = {
    "LEFT$", "RIGHT$", "MID$",  "SGN",  "INT",  "ABS",   "SQR",  "RND",    "SIN",  "LOG",
    "EXP",   "COS",    "TAN",   "ATN",  "FRE",  "INP",   "POS",  "LEN",    "STR$", "VAL",
    "ASC",   "CHR$",   "PEEK",  "SPACE$", "OCT$", "HEX$", "LPOS", "CINT",  "CSNG", "CDBL",
    "FIX",   "PEN",    "STICK", "STRIG", "EOF", "LOC",   "LOF",
};

// The tables are indexed by position, so a name left out or added would shift all later ones.
// These four entries, spread over the table, stop the build when that happens; three of them are
// also codes that nextLine tests by number.
static_assert(kOneByte[143 - 129] == "REM" && kOneByte[161 - 129] == "ELSE" &&
              kOneByte[217 - 129] == "'" && kOneByte[243 - 129] == "MOD");

// Codes that nextLine handles apart from the plain keyword lookup, because they change how the
// bytes around them are read.
constexpr uint8_t kColon = 58;
constexpr uint8_t kQuote = 34;
constexpr uint8_t kRem = 143;
constexpr uint8_t kElse = 161;
constexpr uint8_t kWhile = 177;
constexpr uint8_t kApostrophe = 217;
constexpr uint8_t kPlus = 233;

// Takes digits from the low end and puts each in front: 255 in base 16 gives F, then FF. Zero
// needs its own case, since the loop would give an empty string. The digit list allows bases up to
// 16.
std::string unsignedText(unsigned v, int base, bool upper = true) {
  if (v == 0) return "0";
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  while (v) {
    s.insert(s.begin(), digits[v % base]);
    v /= base;
  }
  return s;
}

// The one caller passes a 16-bit value, so the negation fits: -32768 becomes 32768 with a minus
// sign before it.
std::string signedText(long v) {
  return v < 0 ? "-" + unsignedText(static_cast<unsigned>(-v), 10)
               : unsignedText(static_cast<unsigned>(v), 10);
}

}  // namespace

// Codes outside the table give an empty text, so that appending the result adds nothing.
std::string_view basicKeyword(int code) {
  if (code < 129 || code > 244) return {};
  return kOneByte[code - 129];
}

// A second code past the end of its table gives "NU", as the unused entries of the one-byte table
// do: 255 166 has index 37, one past the last. A second code below 129 or another first code gives
// an empty text.
std::string_view basicKeyword(int first, int second) {
  const int i = second - 129;
  if (i < 0) return {};
  switch (first) {
    case 253: return i < static_cast<int>(k253.size()) ? k253[i] : "NU";
    case 254: return i < static_cast<int>(k254.size()) ? k254[i] : "NU";
    case 255: return i < static_cast<int>(k255.size()) ? k255[i] : "NU";
    default: return {};
  }
}

// Microsoft binary format, low byte first: three mantissa bytes, then the exponent with 128 added.
// An exponent byte of 0 means zero, whatever the mantissa holds.
long double mbfSingle(const uint8_t b[4]) {
  if (b[3] == 0) return 0.0L;
  // The mantissa's leading 1 is not stored; its bit holds the sign, so it is set here and the sign
  // is read from the byte again below.
  const uint32_t mantissa = (static_cast<uint32_t>(b[2] | 0x80) << 16) |
                            (static_cast<uint32_t>(b[1]) << 8) | b[0];
  // The mantissa is taken as a 24-bit whole number, hence the further 24. Bytes 0, 0, 32, 132 give
  // 10485760 times 2 to the power -20, which is 10.
  const long double v = std::ldexp(static_cast<long double>(mantissa), b[3] - 128 - 24);
  return (b[2] & 0x80) ? -v : v;
}

// The same layout with seven mantissa bytes. Its 56 bits are more than the 53 of an IEEE double,
// so the result is a long double.
long double mbfDouble(const uint8_t b[8]) {
  if (b[7] == 0) return 0.0L;
  uint64_t mantissa = static_cast<uint64_t>(b[6] | 0x80);
  for (int i = 5; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  const long double v = std::ldexp(static_cast<long double>(mantissa), b[7] - 128 - 56);
  return (b[6] & 0x80) ? -v : v;
}

// Writes up to 7 or 16 significant digits in the shortest of BASIC's forms that fits: plain, with
// a leading point and no zero before it, or with an exponent, E for single and D for double
// precision.
std::string basicDecimal(long double value, bool double_precision) {
  const int precision = double_precision ? 16 : 7;
  if (value == 0 || !std::isfinite(value)) return "0";
  std::string sign;
  if (value < 0) {
    sign = "-";
    value = -value;
  }
  // Correctly rounded significant digits and the exponent of the first one.
  char buf[64];
  // This format has one digit before the point, hence precision - 1 after it. The exponent is read
  // from the rounded text, so a carry into a new leading digit is already counted.
  std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, value);
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exponent = *p ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  // The first digit's exponent gives the place of the point. 100 is digit 1 with exponent 2 and
  // gets two zeros; 1234.5 is 12345 with exponent 3 and is split after four digits.
  if (exponent >= 0 && exponent < precision) {
    if (n <= exponent + 1) return sign + digits + std::string(exponent + 1 - n, '0');
    return sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  // Zeros after the point count towards the precision. In single precision .05 needs one zero and
  // one digit and fits; .03333333 would need 1 + 7 places, so it becomes 3.333333E-02.
  if (exponent < 0 && -exponent - 1 + n <= precision)
    return sign + "." + std::string(-exponent - 1, '0') + digits;

  std::string out = sign + digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  out += double_precision ? 'D' : 'E';
  out += exponent < 0 ? '-' : '+';
  const std::string e = unsignedText(static_cast<unsigned>(std::abs(exponent)), 10);
  // The exponent has at least two digits: ten million in single precision is 1E+07.
  if (e.size() < 2) out += '0';
  return out + e;
}

TokenizedDecoder::TokenizedDecoder(std::string_view file) : file_(file) {}

bool TokenizedDecoder::take(uint8_t& b) {
  if (pos_ >= file_.size()) return false;
  b = static_cast<uint8_t>(file_[pos_++]);
  return true;
}

// All n bytes or none. After a shortage the position is at the end, so later reads fail too
// instead of taking the rest for codes. The first comparison keeps the unsigned subtraction from
// wrapping.
bool TokenizedDecoder::takeBytes(uint8_t* out, size_t n) {
  if (file_.size() < pos_ || file_.size() - pos_ < n) {
    pos_ = file_.size();
    return false;
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(file_[pos_ + i]);
  pos_ += n;
  return true;
}

// The text of a comment, shown byte for byte as the PC's glyphs up to the
// end of the line.
LineEnd TokenizedDecoder::comment(std::string& text, const std::function<bool()>& key_pressed) {
  for (;;) {
    uint8_t b;
    if (!take(b)) return LineEnd::CodingError;
    // Asked once for each byte. The byte just taken is dropped, as the listing stops here.
    if (key_pressed && key_pressed()) return LineEnd::KeyPressed;
    if (b == 0) return LineEnd::Line;
    text += static_cast<char>(b);
  }
}

// Appends to text without clearing it, so callers pass an empty string for each line. Text decoded
// before an error or a key press stays in it.
LineEnd TokenizedDecoder::nextLine(std::string& text, const std::function<bool()>& key_pressed) {
  if (ended_) return LineEnd::ProgramEnd;
  uint8_t head[4];
  if (!takeBytes(head, 2)) return LineEnd::CodingError;
  // Two zero bytes where a line's link would stand end the program. Any other link value is
  // ignored: the lines are read in the order in which they are stored.
  if (head[0] == 0 && head[1] == 0) {
    ended_ = true;
    return LineEnd::ProgramEnd;
  }
  if (!takeBytes(head + 2, 2)) return LineEnd::CodingError;
  // The line number is stored low byte first: 232, 3 is 1000.
  text += unsignedText(head[2] | (head[3] << 8), 10);
  text += ' ';

  const auto keyStop = [&] { return key_pressed && key_pressed(); };
  for (;;) {
    uint8_t b;
    if (!take(b)) return LineEnd::CodingError;
    if (keyStop()) return LineEnd::KeyPressed;

    // A colon is decided by the code after it: ELSE hides it, REM after it
    // is either the apostrophe comment (REM then 217) or a REM statement,
    // and a further colon is decided the same way.
    while (b == kColon) {
      // In the stored bytes 58 161 lists as ELSE alone and 58 143 217 as an apostrophe, while 58
      // 143 32 lists as ":REM ". For other codes the colon is written and b holds the code after
      // it for the tests below.
      if (!take(b)) return LineEnd::CodingError;
      if (b == kElse) break;
      if (b == kRem) {
        uint8_t after;
        if (!take(after)) return LineEnd::CodingError;
        if (after == kApostrophe) {
          text += '\'';
        } else {
          text += ":REM";
          // The zero has already been taken, so it has to end the line here; comment() would read
          // on into the next line.
          if (after == 0) return LineEnd::Line;
          text += static_cast<char>(after);
        }
        return comment(text, key_pressed);
      }
      text += ':';
    }

    if (b == 0) return LineEnd::Line;
    if (b >= 1 && b <= 10) return LineEnd::CodingError;
    uint8_t c[8];
    // Number codes are followed by raw bytes that may be zero or look like keywords. They are
    // taken together with their code, or a zero among them would end the line early.
    switch (b) {
      case 11:
        if (!takeBytes(c, 2)) return LineEnd::CodingError;
        text += "&O" + unsignedText(c[0] | (c[1] << 8), 8);
        continue;
      case 12:
        if (!takeBytes(c, 2)) return LineEnd::CodingError;
        text += "&H" + unsignedText(c[0] | (c[1] << 8), 16);
        continue;
      case 14:
        if (!takeBytes(c, 2)) return LineEnd::CodingError;
        text += unsignedText(c[0] | (c[1] << 8), 10);
        continue;
      case 15:
        if (!takeBytes(c, 1)) return LineEnd::CodingError;
        text += unsignedText(c[0], 10);
        continue;
      case 28:
        if (!takeBytes(c, 2)) return LineEnd::CodingError;
        // The cast brings back the sign: bytes 255, 255 are -1 here, but 65535 after code 14.
        text += signedText(static_cast<int16_t>(c[0] | (c[1] << 8)));
        continue;
      case 29:
        if (!takeBytes(c, 4)) return LineEnd::CodingError;
        text += basicDecimal(mbfSingle(c), false) + "!";
        continue;
      case 30:
      case 31:
        if (!takeBytes(c, 8)) return LineEnd::CodingError;
        text += basicDecimal(mbfDouble(c), true) + "#";
        continue;
      // These codes add no text and have no bytes of their own to skip.
      case 13:
      case 16:
      case 27:
      case 128:
        continue;
      default:
        break;
    }
    // The digits 0 to 9 have a code each: 20 is 3.
    if (b >= 17 && b <= 26) {
      text += static_cast<char>('0' + (b - 17));
    } else if (b == kQuote) {
      // A string: its bytes as they stand, to the closing quote or the end
      // of the line.
      text += '"';
      for (;;) {
        // Inside the quotes bytes are not looked up as keywords, and a colon has no special
        // meaning.
        if (!take(b)) return LineEnd::CodingError;
        if (keyStop()) return LineEnd::KeyPressed;
        if (b == 0) return LineEnd::Line;
        text += static_cast<char>(b);
        if (b == kQuote) break;
      }
    } else if (b < 128) {
      text += static_cast<char>(b);
    } else if (b == kRem || b == kApostrophe) {
      text += basicKeyword(b);
      return comment(text, key_pressed);
    } else if (b <= 244) {
      text += basicKeyword(b);
      // WHILE is stored with a "+" code after it that the listing leaves out.
      if (b == kWhile && pos_ < file_.size() && static_cast<uint8_t>(file_[pos_]) == kPlus) ++pos_;
    } else if (b >= 253) {
      uint8_t second;
      if (!take(second)) return LineEnd::CodingError;
      if (second < 129) return LineEnd::CodingError;
      text += basicKeyword(b, second);
    }
    // 245 to 252: nothing.
  }
}

// Without a key callback the result is never KeyPressed. A line broken off by an error is kept as
// the last one if any of it was decoded, and out.end tells that the listing is incomplete.
TokenizedListing listTokenizedProgram(std::string_view file) {
  TokenizedListing out;
  TokenizedDecoder decoder(file);
  for (;;) {
    std::string line;
    const LineEnd end = decoder.nextLine(line);
    if (end == LineEnd::ProgramEnd) break;
    if (end == LineEnd::Line || !line.empty()) out.lines.push_back(line);
    if (end != LineEnd::Line) {
      out.end = end;
      return out;
    }
  }
  out.end = LineEnd::ProgramEnd;
  return out;
}

// Returns false only when the file cannot be read, before anything is drawn. Once the listing has
// begun it returns true, whether it ended by a key, an error or the end of the program.
bool viewTokenizedProgram(Ui& ui, const std::string& view_drive, const std::string& view_title) {
  // The first 12 characters of the title are the file name as the record has it.
  const std::string path = view_drive + ":" + nameOnDisk(view_title.substr(0, 12));
  const std::optional<std::string> file = ui.machine().files().readAll(path);
  if (!file) return false;

  Machine& machine = ui.machine();
  const auto keyPressed = [&machine] { return machine.pollKey().has_value(); };
  const auto pageStart = [&] {
    ui.clearScreen();
    const int len = static_cast<int>(view_title.size());
    // Centres the title: 36 characters start in column 22. From 79 characters on the result would
    // fall below 1, so it is held at the first column.
    ui.locate(1, std::max(1, 40 - (len + 1) / 2));
    ui.print(view_title);
    ui.locate(2, 30);
    ui.print("(Saved in binary)");
    ui.locate(4, 1);
  };
  const auto waitAtEnd = [&](int column, std::string_view text) {
    ui.locate(25, column);
    ui.printMarked(text);
    FieldRequest wait;
    wait.width = 0;
    ui.editField(wait);
  };

  TokenizedDecoder decoder(*file);
  pageStart();
  for (;;) {
    std::string line;
    const LineEnd end = decoder.nextLine(line, keyPressed);
    // Printed before the result is looked at, so that the readable part of a broken line is on the
    // screen above the message.
    ui.print(line);
    switch (end) {
      case LineEnd::KeyPressed:
        return true;
      case LineEnd::CodingError:
        waitAtEnd(26, "Error in file.  Press |Esc|.");
        return true;
      case LineEnd::ProgramEnd:
        waitAtEnd(28, "End of file.  Press |Esc|.");
        return true;
      case LineEnd::Line:
        break;
    }
    ui.screen().newLine();
    // The cursor's row decides when the page is full, not a count of program lines. Text begins in
    // row 4, and row 25 is kept for the prompt.
    if (ui.screen().row() >= 24) {
      ui.locate(25, 23);
      ui.printMarked("Press|" + enterKeyGlyph() + "|to continue, |Esc| to end  ");
      FieldRequest choice;
      choice.width = -1;
      if (ui.editField(choice).keyCode == 27) return true;
      pageStart();
    }
  }
}

}  // namespace vx
