/*
 * Converts the catalogue's two files between their bytes and structures in memory: fixed-width
 * records one at a time, the disk index as a whole. CatalogueRecord::parse and bytes cut and join
 * the same column widths. parseDiskIndex hands its disk lines to readDiskLine, and formatDiskIndex
 * writes them back in the columns readDiskLine cuts, so the two must change together. Nothing here
 * opens a file; damage in an index is reported through the return value and a problem text.
 * formatDiskIndex does not check ranges, so indexNumbersFit has to be asked before writing.
 */
#include "common/catalogue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>

#include "common/text_rules.h"

namespace vx {

namespace {

constexpr char kCrLf[] = "\r\n";

// A count line of the index: digits with blanks around them at most.
bool readCount(std::string_view line, long long& value) {
  size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = line.find_last_not_of(' ');
  value = 0;
  for (size_t i = b; i <= e; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < '0' || c > '9') return false;
    // Stops growing once it reaches 1000000000, so a very long row of digits cannot overflow,
    // while the loop still checks the remaining characters.
    if (value < 1000000000LL) value = value * 10 + (c - '0');
  }
  return true;
}

int recordNumberFrom(std::string_view text) {
  long long n = roundNearest(numericValue(text));
  // Clamped before the cast, because a damaged field can hold a number outside the range of int.
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// A record number right-aligned in five characters: its text, which begins
// with a blank, at the right end of five blanks.
std::string numberIn5(int n) { return alignRight(numberText(n), 5); }

}  // namespace

CatalogueRecord CatalogueRecord::parse(const std::string& bytes) {
  // The cuts below run without a gap from 0 to 80; padding first keeps every substr start inside
  // the string. A CR LF at 80 is left out.
  std::string b = padRight(bytes, 80);
  CatalogueRecord r;
  r.file_name = b.substr(0, 12);
  r.disk_name = b.substr(12, 8);
  r.category = b.substr(20, 10);
  r.description = b.substr(30, 36);
  r.date = b.substr(66, 8);
  r.size = b.substr(74, 6);
  return r;
}

std::string CatalogueRecord::bytes() const {
  std::string out;
  out.reserve(kRecordLength);
  out += padRight(file_name, 12);
  out += padRight(disk_name, 8);
  out += padRight(category, 10);
  out += padRight(description, 36);
  out += padRight(date, 8);
  out += padRight(size, 6);
  out += kCrLf;
  return out;
}

bool CatalogueRecord::deletedForRead() const {
  return disk_name == kDeletedDiskName || disk_name == kPurgedDiskName;
}

bool sizeFits(long long size) { return size >= 0 && size <= 999999; }

std::string sizeField(long long size) {
  if (size < 0) size = 0;
  // A size that does not fit shows the largest that does rather than a
  // misleading part of its digits.
  if (size > 999999) size = 999999;
  // The number's text begins with a blank: 123456 gives seven characters, and keeping the right
  // six drops only that blank.
  return alignRight(numberText(size), 6);
}

// The slashes also fill the disk name column, so deletedForRead is true for such a record once
// parsed.
std::string deletedRecordBytes() { return std::string(80, '/') + kCrLf; }

std::string addEndMarkerBytes() {
  return std::string("\\\x1a") + std::string(78, ' ') + kCrLf;
}

std::string purgeEndMarkerBytes() {
  return std::string("\x1a") + std::string(79, ' ') + kCrLf;
}

DiskEntry readDiskLine(std::string_view line, const DiskEntry& before) {
  std::string_view text;
  size_t b = line.find_first_not_of(' ');
  // At least two characters are required so that a lone quote is not taken as both the opening and
  // the closing one.
  if (b != std::string_view::npos && line.size() - b >= 2 && line[b] == '"' && line.back() == '"')
    text = line.substr(b + 1, line.size() - b - 2);
  else
    text = inputFieldView(line);
  DiskEntry entry;
  entry.first = before.first;
  entry.last = before.last;
  if (text.size() >= 48) {
    entry.first = recordNumberFrom(text.substr(38, 5));
    entry.last = recordNumberFrom(text.substr(43, 5));
    text = text.substr(0, 38);
  }
  entry.text = std::string(text);
  return entry;
}

std::string DiskEntry::name() const { return padRight(leftOf(text, 8), 8); }

bool parseDiskIndex(const std::string& file_bytes, DiskIndex& index,
                    std::string& problem) {
  problem.clear();
  auto note = [&problem](const std::string& text) {
    if (!problem.empty()) problem += ' ';
    problem += text;
  };
  const std::vector<std::string_view> lines = textLineViews(file_bytes);
  // The old entries are set aside before clearing, since a short disk line takes its record
  // numbers from the entry at the same position.
  std::vector<DiskEntry> before = std::move(index.disks);
  index.disks.clear();
  index.disks.reserve(lines.size() > 2 ? std::min<size_t>(lines.size() - 2, kMaxDisks) : 0);
  index.record_count = 0;
  index.record_count_read = false;

  if (lines.empty()) {
    note("The disk index is empty.");
    return false;
  }

  long long disk_count = 0;
  bool disk_count_ok = readCount(lines[0], disk_count);
  size_t available = lines.size() > 2 ? lines.size() - 2 : 0;
  if (!disk_count_ok) {
    note("The number of disks is not a number.");
    // Without a usable count, every line after the two count lines is taken as a disk, up to the
    // limit applied next.
    disk_count = static_cast<long long>(available);
  }
  if (disk_count > kMaxDisks) {
    note("The index names more than " + std::to_string(kMaxDisks) + " disks.");
    disk_count = kMaxDisks;
  }

  long long record_count = 0;
  bool record_count_ok = lines.size() >= 2 && readCount(lines[1], record_count);
  if (lines.size() < 2)
    note("The number of records is missing.");
  else if (!record_count_ok)
    note("The number of records is not a number.");

  // Keeps lines[2 + i] below in range: a count of 5 in a file of four lines is lowered to 2.
  if (static_cast<long long>(available) < disk_count) {
    note("The index lists " + std::to_string(disk_count) + " disks but holds " +
         std::to_string(available) + " disk lines.");
    disk_count = static_cast<long long>(available);
  }

  for (long long i = 0; i < disk_count; ++i) {
    const DiskEntry none;
    DiskEntry entry = readDiskLine(lines[2 + i], static_cast<size_t>(i) < before.size()
                                                     ? before[i]
                                                     : none);
    index.disks.push_back(std::move(entry));
  }

  index.record_count_read = record_count_ok;
  if (record_count_ok) {
    index.record_count = static_cast<int>(record_count);
  } else {
    // Without a count, the highest record number a disk claims is the
    // safest guess: nothing is appended over a listed record.
    for (const DiskEntry& d : index.disks)
      if (d.first != kUnknownFirst) index.record_count = std::max(index.record_count, d.last);
  }
  return problem.empty();
}

bool indexNumbersFit(const DiskIndex& index) {
  if (index.record_count < 0 || index.record_count > kMaxRecords) return false;
  for (const DiskEntry& d : index.disks)
    if (d.first < 0 || d.first > kMaxRecords || d.last < 0 || d.last > kMaxRecords)
      return false;
  return true;
}

std::string formatDiskIndex(const DiskIndex& index) {
  std::string out;
  out += std::to_string(index.disks.size()) + kCrLf;
  out += std::to_string(index.record_count) + kCrLf;
  // A disk line takes 52 bytes: 38 of text, two numbers of 5, two quotes and CR LF.
  out.reserve(out.size() + index.disks.size() * 52);
  // numberIn5 without its strings, for the numbers a record number can be.
  auto putNumber = [&out](int n) {
    if (n < 0) {
      out += numberIn5(n);
      return;
    }
    char text[16] = {' '};
    // Digits start after the blank in text[0]. 42 gives " 42", three characters, so two more
    // blanks go in front; 12345 gives six, and only the last five are written.
    const char* end = std::to_chars(text + 1, text + sizeof text, n).ptr;
    const size_t length = static_cast<size_t>(end - text);
    if (length < 5) out.append(5 - length, ' ');
    out.append(length < 5 ? text : end - 5, length < 5 ? length : 5);
  };
  for (const DiskEntry& d : index.disks) {
    out += '"';
    // Cutting or padding to exactly 38 puts the numbers at offsets 38 and 43, where readDiskLine
    // looks for them.
    const size_t shown = std::min<size_t>(d.text.size(), 38);
    out.append(d.text, 0, shown);
    out.append(38 - shown, ' ');
    putNumber(d.first);
    putNumber(d.last);
    out += '"';
    out += kCrLf;
  }
  return out;
}

const std::string& formatText(int format) {
  static const std::array<std::string, 5> texts = {
      std::string(20, ' '), " Single-Sided 9-sect", " Double-Sided 9-sect",
      " Single-Sided 8-sect", " Double-Sided 8-sect"};
  // Formats 5 to 8 share the texts of 1 to 4, so 6 becomes 2; anything else outside 1 to 4 gets
  // the 20 blanks at index 0.
  if (format >= 5 && format <= 8) format -= 4;
  if (format < 1 || format > 4) format = 0;
  return texts[format];
}

std::string laterFormatText(long long total_sectors) {
  switch (total_sectors) {
    case 1440: return " Double-Sided 720K  ";
    case 2400: return " Double-Sided 1.2M  ";
    case 2880: return " Double-Sided 1.44M ";
    case 5760: return " Double-Sided 2.88M ";
    default: break;
  }
  // Multiplied before dividing, so two sectors make 1K: 1000 sectors give " FAT12 500K", padded to
  // 20.
  return padRight(" FAT12 " + std::to_string(total_sectors * 512 / 1024) + "K", 20);
}

int formatCapacityK(int format) {
  // Indexed by the same format numbers as formatText, so both tables must keep the same order.
  static const std::array<int, 5> capacity = {0, 180, 360, 160, 320};
  if (format >= 5 && format <= 8) format -= 4;
  if (format < 1 || format > 4) return 0;
  return capacity[format];
}

std::string freeSpaceText(const std::string& number_text) {
  // " 123" becomes " 123K free", exactly ten characters; a shorter number keeps some of the
  // leading blanks, which holds the column width.
  return rightOf("    " + number_text + "K free", 10);
}

}  // namespace vx
