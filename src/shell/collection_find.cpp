// volarix find PATTERN over the collection: a glob on the file name (long
// or 8.3), or on the path when the pattern holds "\" or "/", case folded
// over the PC character set; --regex; the descriptions or categories
// instead of the names; filters by disk, size, date and image.
#include <cstdio>
#include <iostream>
#include <optional>
#include <regex>

#include "shell/collection_commands.h"
#include "shell/collection_rows.h"
#include "shell/collection_store.h"
#include "shell/collection_text.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

// "1000", "+1000" (more), "-1000" (less), "1000..2000"; K and M suffixes.
struct SizeFilter {
  int64_t low = 0, high = INT64_MAX;
};

int64_t sizeNumber(const std::string& text, const std::string& whole) {
  if (text.empty()) throw CommandError("--size " + whole + ": no number");
  size_t used = 0;
  long long n = 0;
  try {
    n = std::stoll(text, &used);
  } catch (...) {
    throw CommandError("--size " + whole + ": not a size (1000, +1000, -1000, 10K..2M)");
  }
  std::string unit = text.substr(used);
  int64_t mult = 1;
  if (unit == "K" || unit == "k")
    mult = 1024;
  else if (unit == "M" || unit == "m")
    mult = 1024 * 1024;
  else if (!unit.empty())
    throw CommandError("--size " + whole + ": not a size (1000, +1000, -1000, 10K..2M)");
  if (n < 0) throw CommandError("--size " + whole + ": not a size");
  return n * mult;
}

SizeFilter parseSize(const std::string& s) {
  SizeFilter f;
  if (s.empty()) return f;
  if (const size_t dots = s.find(".."); dots != std::string::npos) {
    f.low = sizeNumber(s.substr(0, dots), s);
    f.high = sizeNumber(s.substr(dots + 2), s);
  } else if (s[0] == '+') {
    f.low = sizeNumber(s.substr(1), s) + 1;
  } else if (s[0] == '-') {
    f.high = sizeNumber(s.substr(1), s) - 1;
  } else {
    f.low = f.high = sizeNumber(s, s);
  }
  return f;
}

// "1991", "1991-06", "1991-06-30", or "FROM..TO" of those.
struct DateFilter {
  std::string low, high;  // prefixes compared with the ISO date
  bool any = true;
};

bool dateText(const std::string& s) {
  static const std::regex form("[0-9]{4}(-[0-9]{2}(-[0-9]{2})?)?");
  return std::regex_match(s, form);
}

DateFilter parseDate(const std::string& s) {
  DateFilter f;
  if (s.empty()) return f;
  f.any = false;
  const size_t dots = s.find("..");
  f.low = dots == std::string::npos ? s : s.substr(0, dots);
  f.high = dots == std::string::npos ? s : s.substr(dots + 2);
  if ((!f.low.empty() && !dateText(f.low)) || (!f.high.empty() && !dateText(f.high)))
    throw CommandError("--date " + s + ": not a date (1991, 1991-06, 1991-06-30, 1990..1992)");
  return f;
}

bool dateIn(const DateFilter& f, const std::string& date) {
  if (f.any) return true;
  if (date.empty()) return false;
  if (!f.low.empty() && date.compare(0, f.low.size(), f.low) < 0) return false;
  if (!f.high.empty() && date.compare(0, f.high.size(), f.high) > 0) return false;
  return true;
}

std::u32string foldedPattern(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return toCodePoints(foldCase(p));
}

// A name, or a text of a record, against a pattern: a glob when it holds
// glob characters, else (for texts) a part of it.
bool textMatch(const std::u32string& pattern, bool glob, const std::string& text) {
  const std::u32string t = toCodePoints(foldCase(text));
  if (glob) return globMatch(pattern, t);
  return t.find(pattern) != std::u32string::npos;
}

std::string lineOf(const CollectionRow& r) {
  std::string disk = r.disk;
  size_t chars = 0;
  for (unsigned char c : disk) chars += (c & 0xC0) != 0x80;
  if (chars < 8) disk += std::string(8 - chars, ' ');
  const std::string size = std::to_string(r.size);
  std::string date = r.date.size() >= 16 ? r.date.substr(0, 10) + " " + r.date.substr(11, 5)
                                         : r.date;
  std::string line = disk + "  " + r.long_path + "  " + size + "  " + date;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

int runCollectionFind(const CollectionFind& o) {
  if (o.pattern.empty()) throw CommandError("PATTERN is empty: give a name or a glob (*.TXT)");
  if (!o.format.empty() && o.format != "jsonl" && o.format != "csv")
    throw CommandError("--format " + o.format + ": jsonl or csv");
  const SizeFilter size = parseSize(o.size);
  const DateFilter date = parseDate(o.date);
  std::optional<std::regex> re;
  if (o.regex) {
    try {
      re.emplace(o.pattern, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error& e) {
      throw CommandError("--regex " + o.pattern + ": " + e.what());
    }
  }
  const bool on_text = o.description || o.category;
  const bool on_path = !on_text && (o.pattern.find_first_of("\\/") != std::string::npos);
  const std::u32string pattern = foldedPattern(o.pattern);
  const bool glob = hasGlobCharacters(o.pattern);
  const std::u32string disk_pattern = foldedPattern(o.disk);
  const std::u32string image_pattern = toCodePoints(foldCase(o.image));
  const bool image_glob = hasGlobCharacters(o.image);

  Collection c(o.collection, Collection::Mode::kRead);
  DescriptionLookup described(c);
  // The files in the order they were written; the match is tried on the
  // folded names before anything else of a row is read.
  Statement q(c,
              "SELECT f.fold, f.path, f.long_path, f.size, f.date, f.kind, f.attributes, "
              "f.crc32, f.sha1, f.damage, i.path, i.member, i.disk, i.sha1, i.missing "
              "FROM files f JOIN images i ON i.id = f.image_id ORDER BY f.image_id, f.seq");
  std::string out;
  size_t found = 0;
  if (o.format == "csv") out += collectionCsvHeader();
  auto emit = [&](const CollectionRow& r) {
    ++found;
    if (o.format == "jsonl")
      out += collectionJson(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    else if (o.format == "csv")
      out += collectionCsvLine(r);
    else
      out += lineOf(r) + "\n";
    if (out.size() > (1 << 16)) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  };
  while (q.step()) {
    const int64_t fsize = q.integer(3);
    if (fsize < size.low || fsize > size.high) continue;
    if (!on_text && !re) {
      bool hit = false;
      if (on_path) {
        hit = globMatch(pattern, toCodePoints(foldCase(q.text(2)))) ||
              globMatch(pattern, toCodePoints(foldCase(q.text(1))));
      } else {
        const std::string fold = q.text(0);
        const size_t nl = fold.find('\n');
        const std::u32string a = toCodePoints(std::string_view(fold).substr(0, nl));
        hit = globMatch(pattern, a);
        if (!hit && nl != std::string::npos)
          hit = globMatch(pattern, toCodePoints(std::string_view(fold).substr(nl + 1)));
      }
      if (!hit) continue;
    }
    if (re && !on_text) {
      const std::string lp = q.text(2), sp = q.text(1);
      if (!std::regex_search(lp, *re) && !std::regex_search(sp, *re)) continue;
    }
    CollectionRow r;
    r.date = q.text(4);
    if (!dateIn(date, r.date)) continue;
    r.disk = q.text(12);
    if (!o.disk.empty() && !globMatch(disk_pattern, toCodePoints(foldCase(r.disk)))) continue;
    r.image = q.text(10);
    if (!o.image.empty()) {
      const std::u32string img = toCodePoints(foldCase(r.image));
      const size_t slash = r.image.rfind('/');
      const std::u32string base =
          toCodePoints(foldCase(slash == std::string::npos ? r.image : r.image.substr(slash + 1)));
      const bool ok = image_glob ? (globMatch(image_pattern, img) || globMatch(image_pattern, base))
                                 : img.find(image_pattern) != std::u32string::npos;
      if (!ok) continue;
    }
    r.path = q.text(1);
    const Described d = described.get(q.text(13), r.path);
    if (on_text) {
      bool hit = false;
      if (o.description)
        hit = re ? std::regex_search(d.description, *re) : textMatch(pattern, glob, d.description);
      if (!hit && o.category)
        hit = re ? std::regex_search(d.category, *re) : textMatch(pattern, glob, d.category);
      if (!hit) continue;
    }
    r.category = d.category;
    r.description = d.description;
    r.long_path = q.text(2);
    r.size = fsize;
    r.kind = q.text(5);
    r.attributes = static_cast<int>(q.integer(6));
    r.crc32 = q.text(7);
    r.sha1 = q.text(8);
    r.member = q.text(11);
    r.state = q.integer(14) ? "missing" : q.text(9).empty() ? "sound" : "damaged";
    emit(r);
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cout.flush();
  if (!std::cout) throw CommandError("the output could not be written");
  return found > 0 ? kExitDone : kExitNothingFound;
}

}  // namespace vx::shell
