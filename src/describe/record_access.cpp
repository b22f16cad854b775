// VX7-CAT's records read and written one at a time in the open record file,
// each write on the disk before the next record is shown, and the one way
// a failure is told.
#include <algorithm>
#include <string>

#include "common/text_rules.h"
#include "describe/describe_program.h"

namespace vx {

CatalogueRecord DescribeProgram::readRecord(int n) {
  if (!catalogue || n < 1) return CatalogueRecord::parse(std::string(80, ' '));
  std::string bytes = catalogue->read(n);
  // What lies past the end of the file (a record cut short, or one the
  // index counts but the file lacks) reads as blanks, not NUL bytes.
  size_t end = std::min<size_t>(bytes.size(), 80);
  while (end > 0 && bytes[end - 1] == '\0') --end;
  bytes.resize(end);
  return CatalogueRecord::parse(bytes);
}

bool DescribeProgram::writeRecord(int n, const CatalogueRecord& r) {
  return writeRecordBytes(n, r.bytes());
}

bool DescribeProgram::writeRecordBytes(int n, const std::string& bytes) {
  const std::string reason = writeRecordQuietly(n, bytes);
  if (!reason.empty()) {
    reportFailure("Record " + std::to_string(n) + " could not be written",
                  reason == "-" ? "" : reason);
    return false;
  }
  // On the disk before the next record is shown: a power cut loses no
  // description that was ended with Enter.
  if (catalogue->sync()) return true;
  reportFailure("Record " + std::to_string(n) + " could not be saved on the disk",
                catalogue->lastError());
  return false;
}

std::string DescribeProgram::writeRecordQuietly(int n, const std::string& bytes) {
  if (!catalogue || n < 1 || n > kMaxRecords + 1) return "-";
  const bool in_file = n <= catalogue->recordsInFile();
  const std::string before = in_file ? catalogue->read(n) : std::string();
  if (catalogue->write(n, bytes)) return "";
  std::string reason = catalogue->lastError();
  // A write that failed half way is undone: the record keeps its old bytes.
  if (in_file) catalogue->write(n, before);
  // What the record holds now is what counts: a write reported failed that
  // got its bytes through (the old ones could not be put back) is written.
  std::string full = bytes;
  full.resize(kRecordLength, ' ');
  if (catalogue->read(n) == full) return "";
  return reason.empty() ? "-" : reason;
}

std::string DescribeProgram::writeRecordSafely(int n, const std::string& bytes) {
  const std::string reason = writeRecordQuietly(n, bytes);
  if (!reason.empty()) return reason;
  if (catalogue->sync()) return "";
  const std::string why = catalogue->lastError();
  return why.empty() ? "-" : why;
}

std::string DescribeProgram::closeCatalogueQuietly() {
  if (!catalogue) return "";
  std::string reason;
  if (!catalogue->close()) reason = catalogue->lastError() + " ";
  catalogue.reset();
  return reason;
}

bool DescribeProgram::syncCatalogue() {
  if (!catalogue || catalogue->sync()) return true;
  reportFailure("The catalog could not be saved on the disk", catalogue->lastError());
  return false;
}

void DescribeProgram::reportFailure(const std::string& what, const std::string& reason) {
  std::string text = what + (reason.empty() ? "." : ": " + reason + ".");
  const std::string press = "  Press|" + enterKeyGlyph() + "|";
  const size_t room = 79 - (press.size() - 2);
  text = shortenAtBlank(text, room, false);
  pc.beep();
  ui.locate(16, 1);
  ui.print(std::string(79, ' '));
  ui.locate(16, 1);
  ui.printMarked(text + press);
  FieldRequest wait;
  wait.width = 0;
  ui.editField(wait);
  ui.locate(16, 1);
  ui.print(std::string(79, ' '));
}

}  // namespace vx
