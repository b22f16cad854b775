// volarix describe SELECTOR and volarix import FILE.DTA: the categories and
// descriptions of the collection, set from the shell or taken from a VX7
// catalogue.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <map>

#include "shell/catalogue_rows.h"
#include "shell/catalogue_source.h"
#include "shell/collection_commands.h"
#include "shell/collection_store.h"
#include "shell/collection_text.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {
namespace fs = std::filesystem;

// Optionals tell a switch left out from one given empty: --category "" sets an empty category,
// while no --category leaves the stored one alone.
struct DescribeOptions {
  std::string selector;
  std::string collection;
  std::optional<std::string> category, description;
};

// id finds the image's entries in files; sha1 is the key its descriptions hang on, so images with
// equal sha1 share their texts.
struct ImageRef {
  int64_t id;
  std::string path, sha1, disk;
};

// Looks for an image path first and only without a hit for a disk name, so a path wins over a disk
// called the same. May return several images or none; the caller decides what that means.
std::vector<ImageRef> imagesNamed(Collection& c, const std::string& name) {
  std::vector<ImageRef> out;
  std::error_code ec;
  // Paths are compared as text, so the name is made absolute and normal first: in /home/u,
  // ../u/a.img becomes /home/u/a.img. Links are not resolved.
  const std::string abs = fs::absolute(name, ec).lexically_normal().string();
  {
    Statement q(c, "SELECT id, path, sha1, disk FROM images WHERE path=?1 ORDER BY member");
    q.bind(1, abs);
    while (q.step()) out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3)});
  }
  if (!out.empty()) return out;
  Statement q(c, "SELECT id, path, sha1, disk FROM images ORDER BY path");
  const std::string folded = foldCase(name);
  while (q.step())
    if (foldCase(q.text(3)) == folded) out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3)});
  return out;
}

// Brings a typed path to the stored form: /GAMES/DOOM.WAD becomes GAMES\DOOM.WAD. A lone slash
// becomes empty, which runDescribe takes as the disk itself.
std::string dosPath(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  while (!p.empty() && p.front() == '\\') p.erase(0, 1);
  return p;
}

int runDescribe(const DescribeOptions& o) {
  if (!o.category && !o.description)
    throw CommandError("give --category or --description (or both)");
  // What the PC character set shows is kept as it is given; a text with
  // anything else is refused whole, before anything is changed.
  for (const auto& [option, text] : {std::pair{"--category", &o.category},
                                     std::pair{"--description", &o.description}}) {
    if (!*text) continue;
    const std::string bad = firstNonPcCharacter(**text);
    if (!bad.empty())
      throw CommandError(std::string(option) + ": " + bad + "; nothing was changed");
  }
  Collection c(collectionPath(o.collection), Collection::Mode::kRead);
  // SELECTOR: an image's path or a disk name, then ":PATH" for an entry.
  std::string image_part = o.selector, entry_part;
  // The whole selector is tried before it is split, so an image path that holds a colon is still
  // found. Otherwise the last colon divides it: DISK1:GAMES/DOOM.WAD gives DISK1 and
  // GAMES\DOOM.WAD.
  std::vector<ImageRef> images = imagesNamed(c, image_part);
  if (images.empty()) {
    const size_t colon = o.selector.rfind(':');
    if (colon != std::string::npos) {
      image_part = o.selector.substr(0, colon);
      entry_part = dosPath(o.selector.substr(colon + 1));
      images = imagesNamed(c, image_part);
    }
  }
  if (images.empty())
    throw CommandError(image_part + ": no image or disk of that name in the collection");
  if (images.size() > 1) {
    std::string list;
    for (size_t i = 0; i < images.size() && i < 3; ++i) list += (i ? ", " : "") + images[i].path;
    throw CommandError(image_part + " names " + std::to_string(images.size()) + " images (" +
                       list + (images.size() > 3 ? ", ..." : "") + "): give the image's path");
  }
  const ImageRef& img = images[0];
  std::string path;  // the entry's 8.3 path; "" for the disk
  if (!entry_part.empty()) {
    Statement q(c, "SELECT path, long_path FROM files WHERE image_id=?1 ORDER BY seq");
    q.bind(1, img.id);
    // The short or the long path may be given, in either case; the 8.3 path is what gets stored,
    // so both reach the same description. The lowest seq wins.
    const std::string want = foldCase(entry_part);
    while (q.step())
      if (foldCase(q.text(0)) == want || foldCase(q.text(1)) == want) {
        path = q.text(0);
        break;
      }
    if (path.empty())
      throw CommandError(entry_part + ": no such entry on " + img.disk + " (" + img.path + ")");
  }
  const std::string cat = o.category.value_or("");
  const std::string desc = o.description.value_or("");
  c.begin();
  try {
    // One row per image_sha1 and path. ?5 and ?6 say which options were given: with --description
    // alone, an existing row keeps its category and a new row gets an empty one.
    Statement s(c,
                "INSERT INTO descriptions(image_sha1, path, category, description) "
                "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(image_sha1, path) DO UPDATE SET "
                "category = CASE WHEN ?5 THEN excluded.category ELSE category END, "
                "description = CASE WHEN ?6 THEN excluded.description ELSE description END");
    s.bind(1, img.sha1).bind(2, path).bind(3, cat).bind(4, desc);
    s.bind(5, static_cast<int64_t>(o.category.has_value()));
    s.bind(6, static_cast<int64_t>(o.description.has_value()));
    s.run();
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
  std::cout << img.disk << (path.empty() ? "" : ":" + path) << ": "
            << (o.category ? "category \"" + cat + "\"" : "")
            << (o.category && o.description ? ", " : "")
            << (o.description ? "description \"" + desc + "\"" : "") << "\n";
  return kExitDone;
}

struct ImportOptions {
  std::string file;
  std::string collection;
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Matches the rows first and gathers the changes in memory, then writes them in one transaction.
// The report is printed after the commit, so it never tells of matches that were not stored.
int runImport(const ImportOptions& o) {
  // The catalogue is read first: a file that is no catalogue changes nothing.
  CatalogueSource source = locateCatalogue(o.file);
  LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Read);
  const std::vector<CatalogueRow> rows = catalogueRows(cat);
  Collection c(collectionPath(o.collection), Collection::Mode::kRead);

  // The images by disk name, folded.
  std::map<std::string, std::vector<ImageRef>> by_disk;
  {
    // By the disk name, and by the name a VX7 catalogue written of the
    // collection gave the disk (DISK1~1 beside another DISK1).
    Statement q(c, "SELECT id, path, sha1, disk, named FROM images WHERE missing=0 ORDER BY path");
    while (q.step()) {
      const ImageRef ref{q.integer(0), q.text(1), q.text(2), q.text(3)};
      const std::string named = foldCase(q.text(4));
      // An image can stand under two keys: one with disk DISK1 and named DISK1~1 is found by both.
      // When the two fold alike it is entered once, or its hits would count double.
      if (!named.empty()) by_disk[named].push_back(ref);
      if (named != foldCase(ref.disk)) by_disk[foldCase(ref.disk)].push_back(ref);
    }
  }
  // Prepared once and bound anew for each row and image. A path without a backslash lies in the
  // root, the only level matched here; volume labels are left to the volume branch below.
  Statement entry(c,
                  "SELECT path, size, kind FROM files WHERE image_id=?1 AND instr(path, '\\')=0 "
                  "AND kind != 'volume' AND upper(short_name)=upper(?2)");
  struct Change {
    std::string sha1, path, category, description;
  };
  std::vector<Change> changes;
  int matched = 0, unmatched = 0, empty = 0;
  std::string report;
  for (const CatalogueRow& r : rows) {
    std::string category = r.category;
    // These two categories only mark the record's kind; taken over, they would pass for a user's
    // category.
    if (category == trimmed(kVolumeCategory) || category == trimmed(kSubdirCategory)) category.clear();
    if (category.empty() && r.description.empty()) {
      ++empty;
      continue;
    }
    const std::string what = r.disk + " " + r.name;
    auto disk = by_disk.find(foldCase(r.disk));
    if (disk == by_disk.end()) {
      report += "not matched: " + what + ": no disk " + r.disk + " in the collection\n";
      ++unmatched;
      continue;
    }
    // A volume row speaks for the whole disk, so its change has the empty path and goes to each
    // image under that name, without a look at the files.
    if (r.kind == "volume") {
      for (const ImageRef& img : disk->second) changes.push_back({img.sha1, "", category, r.description});
      report += "matched: " + what + " (the disk) on " + std::to_string(disk->second.size()) +
                " image(s)\n";
      ++matched;
      continue;
    }
    std::vector<std::string> why;
    size_t hits = 0;
    for (const ImageRef& img : disk->second) {
      entry.bind(1, img.id).bind(2, r.name);
      bool found = false;
      while (entry.step()) {
        found = true;
        const bool is_dir = entry.text(2) == "dir";
        // The name alone is not enough: the kind must agree, and for a file the size too where the
        // row has one. A row of 1200 bytes against a file of 1300 yields a reason, not a change.
        if (is_dir != (r.kind == "subdirectory")) {
          why.push_back(img.path + ": " + (is_dir ? "a subdirectory there" : "a file there"));
        } else if (!is_dir && r.size && *r.size != entry.integer(1)) {
          why.push_back(img.path + ": size " + std::to_string(*r.size) + " in the catalogue, " +
                        std::to_string(entry.integer(1)) + " on the disk");
        } else {
          changes.push_back({img.sha1, entry.text(0), category, r.description});
          ++hits;
        }
      }
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
      // must come before the next image.
      entry.reset();
      if (!found) why.push_back(img.path + ": no " + r.name + " in its root directory");
    }
    if (hits > 0) {
      report += "matched: " + what + " on " + std::to_string(hits) + " image(s)\n";
      ++matched;
    } else {
      report += "not matched: " + what + ": ";
      for (size_t i = 0; i < why.size(); ++i) report += (i ? "; " : "") + why[i];
      report += "\n";
      ++unmatched;
    }
  }
  c.begin();
  try {
    // Unlike in runDescribe, both columns are overwritten: a row with a category and no
    // description empties a stored description. If two changes share a key, the later one stays.
    Statement s(c,
                "INSERT INTO descriptions(image_sha1, path, category, description) "
                "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(image_sha1, path) DO UPDATE SET "
                "category = excluded.category, description = excluded.description");
    for (const Change& ch : changes)
      s.bind(1, ch.sha1).bind(2, ch.path).bind(3, ch.category).bind(4, ch.description).run();
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
  // Each row falls into exactly one of the three counts, so they add up to the number of rows.
  std::cout << report << matched << " records matched, " << unmatched << " not matched, "
            << empty << " without category or description\n";
  std::cout.flush();
  return kExitDone;
}

}  // namespace

// The callback runs while the command line is parsed, after this function has returned, so it
// shares ownership of the options. status is held by reference and must outlive the parsing.
void addDescribeCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<DescribeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "describe", "Set the category or description of a disk (DISK) or of a file (DISK:PATH)");
  cmd->add_option("SELECTOR", o->selector,
                  "A disk name or an image's path, then :PATH for an entry (GAMES\\DOOM.WAD)")
      ->required();
  cmd->add_option("--category", o->category, "The category (UTF-8)");
  cmd->add_option("--description", o->description, "The description (UTF-8)");
  addCollectionOption(*cmd, o->collection);
  cmd->callback([o, &status] { status = runDescribe(*o); });
}

void addImportCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<ImportOptions>();
  CLI::App* cmd = app.add_subcommand(
      "import", "Take the categories and descriptions of a VX7 catalogue into the collection");
  cmd->add_option("FILE", o->file, "The record file NAME.DTA (its index NAME.DT2 beside it)")
      ->required()
      ->type_name("FILE.DTA");
  addCollectionOption(*cmd, o->collection);
  cmd->callback([o, &status] { status = runImport(*o); });
}

}  // namespace vx::shell
