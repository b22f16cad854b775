// The parameter file VX7-PGM.DTA: 48 quoted lines, the 16 settings and the
// 32 category names.
#pragma once

#include <array>
#include <string>

namespace vx {

constexpr int kParameterCount = 48;
constexpr int kCategoryCount = 32;
inline const char* kParameterFileName = "VX7-PGM.DTA";

// Item numbers (1-based).
enum ParameterItem {
  kReadProgram = 1,
  kDescribeProgram = 2,
  kSortprintProgram = 3,
  kFindProgram = 4,
  kDataName = 5,
  kOneDiskName = 6,
  kCode15cpi = 7,
  kCode12cpi = 8,
  kCode10cpi = 9,
  kCode8lpi = 10,
  kCode6lpi = 11,
  kProgramDrive = 12,
  kDataDrive = 13,
  kForegroundNumber = 14,
  kBackgroundNumber = 15,
  kHighlightNumber = 16,
  kFirstCategory = 17,
};

struct Parameters {
  std::array<std::string, kParameterCount> items;  // items[0] is item 1

  // The built-in values before loading.
  static Parameters builtIn();

  std::string& item(int n) { return items[n - 1]; }
  const std::string& item(int n) const { return items[n - 1]; }
  std::string& category(int n) { return items[kFirstCategory - 2 + n]; }  // 1..32
  const std::string& category(int n) const { return items[kFirstCategory - 2 + n]; }
};

struct ParameterLoad {
  int lines = 0;        // lines read (48 for a complete file)
  std::string problem;  // empty when the file was sound
};

// Reads the file's bytes into `params` by the two reading rules (quoted
// fields for items 1-6 and 12-48, whole lines less the first and last
// character for the printer codes 7-11). A file of fewer than 48 lines loads
// what it has and leaves the other items as they were; that, and a printer
// code line not in quotes, is answered in `problem`. A last line without CR
// LF is accepted; character 26 ends the file.
ParameterLoad parseParameterFile(const std::string& bytes, Parameters& params);
// The 48 quoted lines with CR LF.
std::string formatParameterFile(const Parameters& params);

// Turns a printer code text (CHR$(27)"M" notation) into printer bytes,
// appended to `out`. False when the code fails; the bytes before the failure
// are in `out`. A number outside 0-255 in "CHR$(" fails the code.
bool send_printer_code(const std::string& code, std::string& out);

}  // namespace vx
