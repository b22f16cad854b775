// volarix find PATTERN over the collection: a part of the file name (long
// or 8.3) when the pattern has no glob characters, else a glob on it; on
// the path when the pattern holds "\" or "/"; case folded over the PC
// character set; --regex; the descriptions or categories
// instead of the names; filters by disk, size, date and image.
#include <cstdio>
#include <iostream>
#include <optional>
#include <regex>
#include <unordered_map>
#include <unordered_set>

#include "platform/cp437.h"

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
  if (n > INT64_MAX / mult) throw CommandError("--size " + whole + ": too large");
  return n * mult;
}

SizeFilter parseSize(const std::string& s) {
  SizeFilter f;
  if (s.empty()) return f;
  if (const size_t dots = s.find(".."); dots != std::string::npos) {
    f.low = sizeNumber(s.substr(0, dots), s);
    f.high = sizeNumber(s.substr(dots + 2), s);
  } else if (s[0] == '+') {
    const int64_t n = sizeNumber(s.substr(1), s);
    if (n == INT64_MAX) throw CommandError("--size " + s + ": too large");
    f.low = n + 1;
  } else if (s[0] == '-') {
    f.high = sizeNumber(s.substr(1), s) - 1;
  } else {
    f.low = f.high = sizeNumber(s, s);
  }
  // A range no size lies in is a mistake, not a search that finds nothing.
  if (f.low > f.high)
    throw CommandError("--size " + s + ": no size lies in that range (" +
                       (f.high < 0 ? "none is less than 0" : "it ends before it begins") + ")");
  return f;
}

// "1991", "1991-06", "1991-06-30", or "FROM..TO" of those.
struct DateFilter {
  std::string low, high;  // prefixes compared with the ISO date
  bool any = true;
};

// A year, a month of it or a day of it that the calendar has.
bool dateText(const std::string& s) {
  static const std::regex form("[0-9]{4}(-[0-9]{2}(-[0-9]{2})?)?");
  if (!std::regex_match(s, form)) return false;
  if (s.size() == 4) return true;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  if (month < 1 || month > 12) return false;
  if (s.size() == 7) return true;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  const int day = std::stoi(s.substr(8, 2));
  return day >= 1 && day <= days;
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
  // The first day FROM stands for against the last day TO stands for.
  if (!f.low.empty() && !f.high.empty() &&
      (f.low + std::string("-01-01").substr(f.low.size() - 4)) >
          (f.high + std::string("-12-31").substr(f.high.size() - 4)))
    throw CommandError("--date " + s + ": the range ends before it begins");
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

// The longest run of the pattern that any text it matches must hold as it
// stands: ASCII characters outside "*", "?" and "[...]". (Folding changes
// no ASCII byte inside a character of UTF-8, so a folded text holds the run
// where the text itself holds it in either case.)
std::string literalRun(std::string_view p) {
  std::string best, run;
  bool in_set = false;
  for (char c : p) {
    if (in_set) {
      if (c == ']') in_set = false;
      continue;
    }
    const bool plain = static_cast<unsigned char>(c) < 0x80 && c != '*' && c != '?' && c != '[';
    if (c == '[') in_set = true;
    if (plain) {
      run += c;
      continue;
    }
    if (run.size() > best.size()) best = run;
    run.clear();
  }
  if (!in_set && run.size() > best.size()) best = run;
  return best;
}

// Whether `text` holds `lower` (small ASCII letters) in either case.
bool holdsAscii(std::string_view text, std::string_view lower) {
  if (lower.empty()) return true;
  if (text.size() < lower.size()) return false;
  const char first = lower[0];
  const char other = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
  for (size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (text[i] != first && text[i] != other) continue;
    size_t k = 1;
    for (; k < lower.size(); ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != lower[k]) break;
    }
    if (k == lower.size()) return true;
  }
  return false;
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
  // The images are few: held in memory, and a file's image looked up there.
  struct Image {
    std::string path, member, disk, sha1;
    bool missing;
    bool chosen;  // by --disk and --image
  };
  std::unordered_map<int64_t, Image> images;
  {
    Statement q(c, "SELECT id, path, member, disk, sha1, missing FROM images");
    while (q.step()) {
      Image img{q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5) != 0, true};
      if (!o.disk.empty() && !globMatch(disk_pattern, toCodePoints(foldCase(img.disk))))
        img.chosen = false;
      if (!o.image.empty()) {
        const std::u32string path = toCodePoints(foldCase(img.path));
        const size_t slash = img.path.rfind('/');
        const std::u32string base = toCodePoints(
            foldCase(slash == std::string::npos ? img.path : img.path.substr(slash + 1)));
        const bool ok = image_glob ? (globMatch(image_pattern, path) || globMatch(image_pattern, base))
                                   : path.find(image_pattern) != std::u32string::npos;
        if (!ok) img.chosen = false;
      }
      images.emplace(q.integer(0), std::move(img));
    }
  }
  std::string pattern8;
  for (char32_t ch : pattern) appendUtf8(pattern8, ch);
  const std::string literal = literalRun(pattern8);
  // The files in the order they were written; the names are matched before
  // anything else of a row is read.
  // The images that have any description or category: the others need no
  // look-up per match.
  std::unordered_set<std::string> described_images;
  {
    Statement d(c, "SELECT DISTINCT image_sha1 FROM descriptions");
    while (d.step()) described_images.insert(d.text(0));
  }
  Statement q(c, "SELECT fold, path, long_path, size, image_id, id, date FROM files");
  // The other fields of a match, by its row.
  Statement rest(c, "SELECT date, kind, attributes, crc32, sha1, damage FROM files WHERE id=?1");
  std::string out, folded;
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
      // A pattern without glob characters is a part of the name (or path)
      // to be held, as "*TEXT*" would be; one with them is a glob on it whole.
      auto matches = [&](std::string_view text) {
        return glob ? globMatchUtf8(pattern8, text) : text.find(pattern8) != std::string_view::npos;
      };
      if (on_path) {
        // A path without the pattern's literal run in either of its forms
        // is passed over before it is folded.
        if (!holdsAscii(q.view(2), literal) && !holdsAscii(q.view(1), literal)) continue;
        foldInto(folded, q.view(2));
        hit = matches(folded);
        if (!hit) {
          foldInto(folded, q.view(1));
          hit = matches(folded);
        }
      } else {
        const std::string_view fold = q.view(0);
        if (!literal.empty() && fold.find(literal) == std::string_view::npos) continue;
        const size_t nl = fold.find('\n');
        hit = matches(fold.substr(0, nl));
        if (!hit && nl != std::string_view::npos) hit = matches(fold.substr(nl + 1));
      }
      if (!hit) continue;
    }
    if (re && !on_text) {
      const std::string lp = q.text(2), sp = q.text(1);
      if (!std::regex_search(lp, *re) && !std::regex_search(sp, *re)) continue;
    }
    auto image = images.find(q.integer(4));
    if (image == images.end() || !image->second.chosen) continue;
    const Image& img = image->second;
    CollectionRow r;
    r.date = q.text(6);
    if (!dateIn(date, r.date)) continue;
    // The line of a match needs no more; the JSON and CSV rows do.
    if (!o.format.empty()) {
      rest.bind(1, q.integer(5));
      if (!rest.step()) {
        rest.reset();
        continue;
      }
      r.kind = rest.text(1);
      r.attributes = static_cast<int>(rest.integer(2));
      r.crc32 = rest.text(3);
      r.sha1 = rest.text(4);
      r.state = img.missing ? "missing" : rest.view(5).empty() ? "sound" : "damaged";
      rest.reset();
    }
    r.path = q.text(1);
    const Described d =
        described_images.count(img.sha1) ? described.get(img.sha1, r.path) : Described{};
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
    r.image = img.path;
    r.member = img.member;
    r.disk = img.disk;
    emit(r);
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cout.flush();
  if (!std::cout) throw CommandError("the output could not be written");
  return found > 0 ? kExitDone : kExitNothingFound;
}

}  // namespace vx::shell
