#include "shell/catalogue_rows.h"

#include <map>
#include <set>

#include "common/text_rules.h"
#include "platform/cp437.h"

namespace vx::shell {

// Trailing padding is cut before the conversion, so a field of nothing but blanks and NULs gives
// an empty string, while a NUL between other characters becomes a blank.
std::string pcText(std::string_view bytes) {
  size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c >= 32 && c < 127)
      out += static_cast<char>(c);
    else
      appendUtf8(out, c == 0 ? U' ' : cp437ToUnicode(c));
  }
  return out;
}

std::string isoDate(std::string_view field) {
  if (field.size() != 8 || field[2] != '/' || field[5] != '/') return "";
  // Gives -1 unless both characters are digits, and the range checks below turn that into an empty
  // result. Year 00 is valid, hence the test for year < 0: 07/04/05 gives 2005-07-04.
  auto two = [&](size_t at) -> int {
    const char a = field[at], b = field[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  const int month = two(0), day = two(3), year = two(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return "";
  const int full = year >= 80 ? 1900 + year : 2000 + year;
  std::string out = std::to_string(full);
  out += '-';
  out.append(field.substr(0, 2));
  out += '-';
  out.append(field.substr(3, 2));
  return out;
}

namespace {

// Blanks may stand before the digits but not after them: "   512" gives 512, an all-blank field
// gives no value. The caller passes six columns, so n cannot overflow.
std::optional<long long> sizeOf(std::string_view field) {
  size_t i = field.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  long long n = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    n = n * 10 + (field[i] - '0');
  }
  return n;
}

// The name as the record has it: NAME.EXT for a file read from a diskette
// (its name and extension in their columns); the label's eleven characters
// for a volume; NAME.EXT from the eleven characters run together for a
// subdirectory; the text as typed for an entry made by hand.
std::string diskName(std::string_view field, const std::string& kind) {
  if (kind == "volume") return pcText(field.substr(0, 11));
  if (kind == "file" && field[8] != '.') return pcText(field);
  std::string base = pcText(field.substr(0, 8));
  std::string ext = kind == "file" ? pcText(field.substr(9, 3)) : pcText(field.substr(8, 3));
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace

std::vector<CatalogueRow> catalogueRows(const LoadedCatalogue& cat) {
  struct DiskFacts {
    std::string format;
    std::optional<long long> free_k;
  };
  std::map<std::string, DiskFacts> facts;
  for (const DiskEntry& d : cat.index.disks) {
    DiskFacts f;
    const std::string text = padRight(d.text, 38);
    f.format = pcText(text.substr(8, 20));
    // The format's text begins with a blank; so may a short line.
    if (!f.format.empty() && f.format[0] == ' ') f.format.erase(0, f.format.find_first_not_of(' '));
    const std::string free = text.substr(28, 10);
    if (free.find("K free") != std::string::npos) {
      const std::string number = free.substr(0, free.find("K free"));
      if (number.find_first_of("0123456789") != std::string::npos)
        f.free_k = static_cast<long long>(numericValue(number));
    }
    facts.emplace(d.name(), std::move(f));
  }

  std::vector<CatalogueRow> rows;
  rows.reserve(static_cast<size_t>(cat.record_count()));
  const std::string_view all(cat.records);
  const std::string_view volume(kVolumeCategory), subdir(kSubdirCategory);
  const std::string_view deleted(kDeletedDiskName), purged(kPurgedDiskName);
  std::set<std::string> seen_disks;
  for (int n = 1; n <= cat.record_count(); ++n) {
    // The loader made sure that the file holds every record the index counts.
    const std::string_view r = all.substr(static_cast<size_t>(n - 1) * kRecordLength, kRecordLength);
    const std::string_view file_name = r.substr(0, 12), disk_name = r.substr(12, 8),
                           category = r.substr(20, 10), description = r.substr(30, 36),
                           date = r.substr(66, 8), size = r.substr(74, 6);
    if (disk_name == deleted || disk_name == purged) continue;
    CatalogueRow row;
    row.disk = pcText(disk_name);
    // The category's mark says what a record is. Without it: the first
    // record of a disk named after the disk is its volume entry whatever
    // category it was given; a name in its columns is a file; a name run
    // together with a date is a subdirectory read from the diskette whose
    // mark was typed over; and one with no date was typed in by hand.
    const bool first_of_disk = seen_disks.insert(std::string(disk_name)).second;
    if (category == volume ||
        (first_of_disk && file_name.substr(0, 8) == disk_name && file_name.substr(8) == "    "))
      row.kind = "volume";
    else if (category.substr(0, subdir.size()) == subdir)
      row.kind = "subdirectory";
    else if (file_name[8] == '.' || date.find_first_not_of(' ') == std::string_view::npos)
      row.kind = "file";
    else
      row.kind = "subdirectory";
    row.name = diskName(file_name, row.kind);
    row.category = pcText(category);
    row.description = pcText(description);
    row.date = isoDate(date);
    row.size = sizeOf(size);
    if (auto f = facts.find(std::string(disk_name)); f != facts.end()) {
      row.format = f->second.format;
      row.free_k = f->second.free_k;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vx::shell
