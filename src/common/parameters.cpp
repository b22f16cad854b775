/*
 * Converts between the text of the parameter file and the 48 items in memory. Reading overwrites
 * items in file order on top of what the caller passes in, so starting from the built-in values
 * gives a short file its defaults. Writing puts plain quotes round each item without escaping,
 * which is why printer codes need a reading rule of their own.
 */
#include "common/parameters.h"

#include <vector>

#include "common/text_rules.h"

namespace vx {

Parameters Parameters::builtIn() {
  Parameters p;
  p.item(kReadProgram) = "VX7-READ";
  p.item(kDescribeProgram) = "VX7-CAT";
  p.item(kSortprintProgram) = "VX7-SORT";
  p.item(kFindProgram) = "VX7-FIND";
  p.item(kDataName) = "VX7-FILE";
  p.item(kOneDiskName) = "VX7";
  p.item(kCode15cpi) = "DIR-LIST";
  return p;
}

namespace {
// Relies on the five printer code items being numbered without a gap, 7 to 11.
bool isPrinterCode(int n) { return n >= kCode15cpi && n <= kCode6lpi; }
}  // namespace

ParameterLoad parseParameterFile(const std::string& bytes, Parameters& params) {
  ParameterLoad load;
  std::vector<std::string> lines = textLines(bytes);
  int n = 0;
  std::vector<int> unquoted;
  // Lines after the 48th are ignored without a report.
  for (; n < kParameterCount && n < static_cast<int>(lines.size()); ++n) {
    const std::string& line = lines[n];
    int item = n + 1;
    if (isPrinterCode(item)) {
      // The whole line less its first and last character (the quotes): a
      // printer code may hold quotes and commas of its own. A line of fewer
      // than two characters leaves nothing.
      bool quoted = line.size() >= 2 && line.front() == '"' && line.back() == '"';
      if (!quoted) unquoted.push_back(item);
      params.item(item) = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
    } else {
      params.item(item) = inputField(line);
    }
  }
  load.lines = n;
  // A short file takes precedence: an unquoted printer code is reported only when all 48 lines are
  // there, and then only the first one.
  if (n < kParameterCount) {
    load.problem = "The parameter file has " + std::to_string(n) + " of its " +
                   std::to_string(kParameterCount) +
                   " lines; the other items keep their values.";
  } else if (!unquoted.empty()) {
    load.problem = "Printer code line " + std::to_string(unquoted.front()) +
                   " of the parameter file is not in quotes.";
  }
  return load;
}

std::string formatParameterFile(const Parameters& params) {
  std::string out;
  for (const std::string& item : params.items) {
    out += '"';
    out += item;
    out += "\"\r\n";
  }
  return out;
}

}  // namespace vx
