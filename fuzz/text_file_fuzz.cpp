// The text file reader on any bytes: its lines are those of the shared line
// splitter, reading fields always gets on to the end, and lines and fields
// that the writer writes read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_rules.h"
#include "fuzz_check.h"
#include "platform/text_file.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += shown(l) + " ";
  return out;
}

// A text the writer can put on one line: no line end, no Ctrl-Z.
std::string lineSafe(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\x1a') c = '.';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> lines = vx::textLines(bytes);
  std::vector<std::string> shared = vx::textLines(std::string_view(bytes));
  VX_FUZZ_CHECK(lines == shared, "reader " + joined(lines) + "splitter " + joined(shared));

  vx::TextReader fields(bytes);
  size_t count = 0;
  while (fields.readField()) {
    ++count;
    VX_FUZZ_CHECK(count <= bytes.size() + 1, "readField makes no progress");
  }
  VX_FUZZ_CHECK(fields.atEnd() && !fields.readLine(), "fields stopped before the end");

  // Writer round trip: the input cut into pieces at every 0x00 byte; each
  // piece a line, then each piece a quoted field and a plain field.
  std::vector<std::string> pieces(1);
  for (char c : bytes) {
    if (c == '\0') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  vx::TextWriter lines_out;
  for (const std::string& p : pieces) lines_out.line(lineSafe(p));
  vx::TextReader lines_in(lines_out.bytes());
  for (const std::string& p : pieces) {
    auto line = lines_in.readLine();
    VX_FUZZ_CHECK(line && *line == lineSafe(p), shown(lineSafe(p)));
  }
  VX_FUZZ_CHECK(!lines_in.readLine(), "a line too many");

  vx::TextWriter fields_out;
  std::vector<std::string> quoted, plain;
  for (const std::string& p : pieces) {
    std::string q = lineSafe(p), f = lineSafe(p);
    for (char& c : q)
      if (c == '"') c = '\'';
    for (char& c : f)
      if (c == '"' || c == ',') c = ';';
    const size_t b = f.find_first_not_of(' ');
    f = b == std::string::npos ? "" : f.substr(b, f.find_last_not_of(' ') - b + 1);
    if (!f.empty() && f[0] == '"') f[0] = ';';
    quoted.push_back(q);
    plain.push_back(f);
    fields_out.line("\"" + q + "\"," + f);
  }
  vx::TextReader fields_in(fields_out.bytes());
  for (size_t i = 0; i < pieces.size(); ++i) {
    auto q = fields_in.readField();
    VX_FUZZ_CHECK(q && *q == quoted[i], shown(quoted[i]) + " read as " + shown(q.value_or("-")));
    auto f = fields_in.readField();
    VX_FUZZ_CHECK(f && *f == plain[i], shown(plain[i]) + " read as " + shown(f.value_or("-")));
  }
  return 0;
}
