// volarix export --collection: every entry as CSV, JSON Lines or one HTML
// page; or --format vx7, up to 200 disks as a VX7 catalogue made as
// VX7-READ makes one (through `volarix add`), with the collection's
// categories and descriptions in its records.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "common/catalogue_commit.h"
#include "ground/output_file.h"
#include "common/text_rules.h"
#include "platform/cp437.h"
#include "shell/catalogue_source.h"
#include "shell/collection_commands.h"
#include "shell/collection_rows.h"
#include "shell/collection_store.h"
#include "shell/collection_text.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {
namespace fs = std::filesystem;

// Where an export goes, as every output goes (ground/output_file.h): a file
// replaced whole, anything else written into, "-" for standard output; the
// collection's own files are never one. The text is sent on in pieces of
// 64K as it is made.
class Output {
 public:
  Output(const std::string& path, const std::string& collection) {
    std::string error;
    out_ = OutputFile::open(path.empty() ? "-" : path, error,
                            {collection, collection + "-wal", collection + "-shm"});
    if (!out_) throw CommandError(error);
  }
  // Hands the text on and empties it, so the caller goes on appending to the same string. Below
  // 65,536 bytes nothing happens unless force is set.
  void write(std::string& text, bool force = false) {
    if (!force && text.size() < (1 << 16)) return;
    if (!out_->write(text)) throw CommandError(out_->error());
    text.clear();
  }
  // Needed at the end of an export: the last piece is forced out whatever its size before the
  // output is finished, or that tail would be lost.
  void finish(std::string& text) {
    write(text, true);
    if (!out_->finish()) throw CommandError(out_->error());
  }

 private:
  std::unique_ptr<OutputFile> out_;
};

// True when `output` is the file at `path` (or one of SQLite's files of it).
bool sameFile(const std::string& output, const std::string& path) {
  // Device and inode are compared, not names, so a link or another spelling of the path is
  // recognised too. An output not there yet is no match.
  struct stat a, b;
  if (::stat(output.c_str(), &a) != 0) return false;
  for (const char* suffix : {"", "-wal", "-shm"})
    if (::stat((path + suffix).c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return true;
  return false;
}

struct Chosen {
  int64_t id;
  std::string path, sha1, disk;
};

// Takes only images with an empty member that are not missing. Without names the order is disk,
// then path; with names it is that of the names. exportVx7 relies on this order to pair disks by
// position.
std::vector<Chosen> chooseDisks(Collection& c, const std::vector<std::string>& names) {
  std::vector<Chosen> all;
  {
    Statement q(c, "SELECT id, path, sha1, disk, missing FROM images WHERE member='' ORDER BY disk, path");
    while (q.step())
      if (q.integer(4) == 0) all.push_back({q.integer(0), q.text(1), q.text(2), q.text(3)});
  }
  if (names.empty()) return all;
  std::vector<Chosen> out;
  for (const std::string& name : names) {
    std::error_code ec;
    const std::string abs = fs::absolute(name, ec).lexically_normal().string();
    std::vector<const Chosen*> hits;
    for (const Chosen& ch : all)
      if (ch.path == abs) hits.push_back(&ch);
    if (hits.empty())
      for (const Chosen& ch : all)
        if (foldCase(ch.disk) == foldCase(name)) hits.push_back(&ch);
    if (hits.empty()) throw CommandError("--disk " + name + ": no such disk in the collection");
    if (hits.size() > 1)
      throw CommandError("--disk " + name + " names " + std::to_string(hits.size()) +
                         " images: give each image's path");
    out.push_back(*hits[0]);
  }
  return out;
}

// The 12 characters of a record's name field for an entry of the root.
std::string recordName(const std::string& short_name_utf8, const std::string& kind) {
  // The result must equal a record's file_name byte for byte, as exportVx7 looks it up in a map.
  // DOOM.WAD gives "DOOM    .WAD"; the directory GAMES gives GAMES and seven blanks. Converting to
  // CP437 first makes each character one byte for the padding.
  const std::string pc = utf8ToCp437(short_name_utf8);
  if (kind == "volume") return padRight(pc, 12);
  const size_t dot = pc.find('.');
  const std::string base = dot == std::string::npos ? pc : pc.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : pc.substr(dot + 1);
  if (kind == "dir") return padRight(base, 8) + padRight(ext, 3) + " ";
  return padRight(base, 8) + "." + padRight(ext, 3);
}

// Builds the catalogue in a work folder beside the target, puts the texts into its records, notes
// the given disk names in the collection, and renames the two files into place last, so a failure
// before that leaves no half-made catalogue under the target name.
int exportVx7(const CollectionExport& e) {
  if (e.output.empty() || e.output == "-")
    throw CommandError("--format vx7 writes a catalogue: give -o NAME.DTA");
  const fs::path target = fs::absolute(e.output);
  std::string ext = target.extension().string();
  for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (ext != ".DTA") throw CommandError(e.output + ": a catalogue is a record file NAME.DTA");
  // A catalogue that stands there is never replaced by an export: it may
  // hold a user's own work.
  const fs::path index_target =
      target.parent_path() / (target.stem().string() + (target.extension() == ".dta" ? ".dt2" : ".DT2"));
  // symlink_status looks at the link itself, so even a link that leads nowhere counts as a file
  // there.
  std::error_code exists_ec;
  if (fs::exists(fs::symlink_status(target, exists_ec)) ||
      fs::exists(fs::symlink_status(index_target, exists_ec)))
    throw CommandError(e.output + ": a catalogue is there already; an export writes a new one");
  Collection c(e.collection, Collection::Mode::kRead);
  const std::vector<Chosen> disks = chooseDisks(c, e.disks);
  if (disks.empty()) throw CommandError("no disks to write");
  if (disks.size() > 200)
    throw CommandError(std::to_string(disks.size()) +
                       " disks chosen: a catalogue holds 200 (name them with --disk)");
  std::error_code ec;
  if (!fs::is_directory(target.parent_path(), ec))
    throw CommandError(e.output + ": its folder does not exist");
  // The work folder lies beside the target because rename() cannot cross file systems. mkdtemp
  // writes the real name over the X's in work, so cleanup must take its copy afterwards.
  std::string work = (target.parent_path() / ".vx-export-XXXXXX").string();
  if (!::mkdtemp(work.data())) throw CommandError(e.output + ": " + std::strerror(errno));
  // Removes the work folder on return and on a thrown error alike. The error code keeps remove_all
  // from throwing inside a destructor.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{work};
  const std::string name = target.stem().string();
  const std::string made = work + "/" + name + ".DTA";
  std::vector<std::string> paths;
  for (const Chosen& d : disks) paths.push_back(d.path);
  if (addImagesToCatalogue(paths, made, "volarix export") != kExitDone)
    throw CommandError("not every disk could be added; " + e.output + " was not written");
  {
    CatalogueSource source = locateCatalogue(made);
    LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Change);
    // From here on disks[i] and cat.index.disks[i] are taken as the same disk; with unequal
    // counts, texts could land on the wrong one.
    if (cat.index.disks.size() != disks.size())
      throw CommandError("not every disk could be added; " + e.output + " was not written");
    Statement q(c, "SELECT short_name, kind, path FROM files WHERE image_id=?1 AND instr(path, '\\')=0");
    DescriptionLookup described(c);
    bool changed = false;
    for (size_t i = 0; i < disks.size(); ++i) {
      // The volume label maps to the empty path, the key a disk's own description has; files and
      // directories map to their path.
      std::map<std::string, std::string> by_record;  // record name -> entry path
      q.bind(1, disks[i].id);
      while (q.step()) by_record[recordName(q.text(0), q.text(1))] = q.text(1) == "volume" ? "" : q.text(2);
      q.reset();
      const DiskEntry& d = cat.index.disks[i];
      // Records count from 1, and first and last are both included. A first below 1 ends the loop
      // at once, and record_count bounds a last that is too high.
      for (int n = d.first; n >= 1 && n <= d.last && n <= cat.record_count(); ++n) {
        CatalogueRecord r = CatalogueRecord::parse(cat.recordBytes(n));
        const bool volume = r.category == padRight(kVolumeCategory, 10);
        // A record without an entry is left as it is, except the volume record, which still takes
        // the disk's description.
        auto it = by_record.find(r.file_name);
        std::string entry_path;
        if (it != by_record.end())
          entry_path = it->second;
        else if (!volume)
          continue;
        const Described what = described.get(disks[i].sha1, volume ? "" : entry_path);
        if (what.category.empty() && what.description.empty()) continue;
        // A volume record keeps its category, since that is what marks it as one; only its
        // description may change. Texts are cut and padded to the field, 10 or 36 characters,
        // after the conversion, so that a character is one byte.
        if (!volume && !what.category.empty())
          r.category = padRight(leftOf(utf8ToCp437(what.category), 10), 10);
        if (!what.description.empty())
          r.description = padRight(leftOf(utf8ToCp437(what.description), 36), 36);
        const std::string bytes = r.bytes();
        // Record n starts at (n - 1) * kRecordLength, so record 3 follows two whole ones. The new
        // bytes must be just as long, or the later records would shift.
        cat.records.replace(static_cast<size_t>(n - 1) * kRecordLength, kRecordLength, bytes);
        changed = true;
      }
    }
    if (changed) {
      std::string reason;
      if (commitCatalogue(*source.drives, source.params, &cat.records,
                          formatDiskIndex(cat.index), reason) != CommitResult::Done)
        throw CommandError(e.output + " was not written: " + reason);
    }
  }
  // The names the disks were given, so that an import of this catalogue
  // finds DISK1~1 again.
  {
    CatalogueSource source = locateCatalogue(made);
    LoadedCatalogue cat = loadCatalogue(source, CatalogueUse::Read);
    c.begin();
    try {
      // The names are paired with the images by position again and stored as UTF-8 without their
      // padding, because runImport looks them up in images.named beside the disk name.
      Statement named(c, "UPDATE images SET named=?2 WHERE id=?1");
      for (size_t i = 0; i < disks.size() && i < cat.index.disks.size(); ++i) {
        std::string name = cat.index.disks[i].name();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        named.bind(1, disks[i].id).bind(2, pcToUtf8(name)).run();
      }
      c.commit();
    } catch (...) {
      c.rollback();
      throw;
    }
  }
  // The index first, then the record file: each is renamed whole.
  if (::rename((work + "/" + name + ".DT2").c_str(), index_target.c_str()) != 0 ||
      ::rename(made.c_str(), target.c_str()) != 0)
    throw CommandError(e.output + ": " + std::strerror(errno));
  std::cerr << "volarix export: " << disks.size() << " disks written to " << e.output << "\n";
  return kExitDone;
}

}  // namespace

int runCollectionExport(const CollectionExport& e) {
  if (e.format == "vx7") return exportVx7(e);
  if (!e.disks.empty()) throw CommandError("--disk chooses the disks of --format vx7 only");
  if (!e.output.empty() && e.output != "-" && sameFile(e.output, e.collection))
    throw CommandError(e.output + ": that is the collection itself");
  Collection c(e.collection, Collection::Mode::kRead);
  Output output(e.output, e.collection);
  std::string out;
  if (e.format == "csv") out = collectionCsvHeader();
  // The page's head is given the number of entries, so they are counted before the first row is
  // read.
  if (e.format == "html") {
    Statement n(c, "SELECT count(*) FROM files");
    n.step();
    out = collectionHtmlHead(fs::path(e.collection).filename().string(), n.integer(0));
  }
  // Rows gather in out and leave in pieces of about 64K, so the text held does not grow with the
  // collection. In JSON, bytes that are not valid UTF-8 are replaced, where dump() would by
  // default throw.
  forEachCollectionRow(c, [&](const CollectionRow& r) {
    if (e.format == "csv")
      out += collectionCsvLine(r);
    else if (e.format == "jsonl")
      out += collectionJson(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    else
      out += collectionHtmlRow(r);
    output.write(out);
  });
  if (e.format == "html") out += collectionHtmlEnd();
  output.finish(out);
  return kExitDone;
}

}  // namespace vx::shell
