// volarix add IMAGE...: catalogues many diskettes in one run, with no
// questions. Each image is read as VX7-READ's option 1 reads a drive and
// added as its "Add to catalog? Y" adds it, or with --update merged into the
// disk of the same name as its "Update the listing" does: the same records
// in the same places, the same index. The whole run is one change of the
// catalogue, put in place at the end.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "common/catalogue_commit.h"
#include "common/disk_names.h"
#include "common/disk_update_walk.h"
#include "common/text_rules.h"
#include "platform/cp437.h"
#include "shell/catalogue_rows.h"
#include "platform/image_box.h"
#include "ground/terminal_text.h"
#include "shell/catalogue_source.h"
#include "shell/image_directory.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {
namespace fs = std::filesystem;

// Turns the given files into a list of images and takes them one by one through reading, naming, a
// limit check and an edit of the catalogue held in memory. runAdd drives this and Run holds the
// edited state: the records as one string, the disk index and the record count. Each check on an
// image comes before the first write for it, so an image that is passed over leaves no half-made
// block. The files are committed after the loop, and an exception before that drops the edits.
// AddOptions carries the settings in from the command line or from addImagesToCatalogue.
struct AddOptions {
  std::vector<std::string> images;
  bool update = false;
  bool force = false;
  std::string name;  // --name: the disk's name, as typed (UTF-8)
  std::string catalogue;
  std::string speaker = "volarix add";  // the command whose lines these are
};

// Compares whole strings, so the callers pad the name to 8 before they ask; an unpadded short name
// would not equal a padded one.
bool reservedDiskName(const std::string& name) {
  return name == kDeletedDiskName || name == kPurgedDiskName;
}

// A name fit for the index: control characters (a damaged label) become "_",
// so that no line of the index is split.
std::string cleanName(std::string name) {
  // The cast matters where char is signed: PC characters from 128 up would be negative there,
  // count as less than 32 and be lost from the name.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  return name;
}

// A size that is absent or too large for the field gives six blanks, so the record keeps its
// width.
std::string sizeFieldFor(const ImageEntry& e) {
  if (!e.has_size || !sizeFits(e.size)) return std::string(6, ' ');
  return sizeField(e.size);
}

// Takes off trailing blanks only; leading ones stay, and a string of blanks gives "".
std::string trimmed(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The name --name gives, as the 8 PC characters of the index: letters in
// capitals, as VX7-READ's name field gives them.
std::string diskNameOption(const std::string& typed) {
  // NUL stands in for a character without a PC equivalent. It has to be looked for before the loop
  // below, which would report it as a control character.
  std::string name = utf8ToCp437(typed, '\0');
  if (name.find('\0') != std::string::npos)
    throw CommandError("--name " + typed + ": a character the PC does not have");
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      throw CommandError("--name: a disk name holds no control characters");
    // Only a to z are raised; PC letters above 127 stay as typed.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Trailing blanks go before the length is tested, so they do not count towards the 8. "games2"
  // comes out as "GAMES2" and two blanks.
  name = trimmed(name);
  if (name.find_first_not_of(' ') == std::string::npos)
    throw CommandError("--name: a disk name cannot be blank");
  if (name.size() > 8)
    throw CommandError("--name " + typed + ": a disk name is at most 8 characters, for example " +
                       pcText(leftOf(name, 8)));
  if (reservedDiskName(padRight(name, 8)))
    throw CommandError("--name " + typed + ": the name marks deleted entries; choose another");
  return padRight(name, 8);
}

// The name a label (or a file name) gives the k-th image of a run that
// takes it: NAME, then NAME~1, NAME~2, ... cut to 8.
std::string runName(const std::string& base, int k) {
  if (k == 0) return padRight(base, 8);
  const std::string suffix = "~" + std::to_string(k);
  // The base is shortened to make room for the suffix, so the number is never cut off: LONGNAME
  // with k = 1 gives LONGNA~1, and with k = 12 LONGN~12.
  return padRight(leftOf(trimmed(base), 8 - suffix.size()) + suffix, 8);
}

// The catalogue as the run changes it, in memory.
struct Run {
  LoadedCatalogue cat;
  // These two are references into cat, so that edits reach the index that is committed. A copied
  // Run would still point into the cat of the first one; keep a single Run and pass it by
  // reference.
  std::vector<DiskEntry>& disks = cat.index.disks;
  int& record_count = cat.index.record_count;
  // Set by every record write; runAdd commits only when it is true, so a run that skipped
  // everything leaves the files alone.
  bool changed = false;

  CatalogueRecord readRecord(int n) const {
    // Record numbers start at 1. A lower number, as a disk index may hold, gives a record of NULs
    // instead of an offset before the start of the string.
    if (n < 1) return CatalogueRecord::parse(std::string(kRecordLength, '\0'));
    return CatalogueRecord::parse(cat.recordBytes(n));
  }
  void writeRecordBytes(int n, const std::string& bytes) {
    // Record 3 starts at 2 * kRecordLength. Writing past the end first fills the gap with NULs.
    const size_t at = static_cast<size_t>(n - 1) * kRecordLength;
    if (cat.records.size() < at + kRecordLength) cat.records.resize(at + kRecordLength, '\0');
    // The bytes must be at least kRecordLength long: a shorter string would shrink the buffer and
    // shift every record behind this one.
    cat.records.replace(at, kRecordLength, bytes.substr(0, kRecordLength));
    changed = true;
  }
  void writeRecord(int n, const CatalogueRecord& r) { writeRecordBytes(n, r.bytes()); }

  CatalogueRecord newRecord(const ImageEntry& e, const std::string& disk_name,
                            bool volume) const {
    CatalogueRecord record;
    record.file_name = padRight(e.name, 12);
    // Taken as it is, while the other text fields are padded here, so the caller must pass the
    // name already padded to 8. The widths 12, 8, 10, 36, 8 and 6 make up the 80 characters of a
    // record before its line end.
    record.disk_name = disk_name;
    record.category = padRight(volume ? kVolumeCategory : e.category, 10);
    record.description = std::string(36, ' ');
    record.date = padRight(e.date, 8);
    record.size = sizeFieldFor(e);
    return record;
  }

  // Gives the position counted from 1, or 0 when no disk has the name. The match is exact, so the
  // name must be padded to 8.
  int findDisk(const std::string& disk_name) const {
    for (size_t i = 0; i < disks.size(); ++i)
      if (disks[i].name() == disk_name) return static_cast<int>(i) + 1;
    return 0;
  }

  // Call this last, when record_count is final: the end marker goes right behind the last record.
  // The marker is not counted, so the next block of the run overwrites it and writes a new one.
  void finish(int position, const std::string& disk_name, const ImageDirectory& dir) {
    disks[position - 1].text = disk_name + dir.format_text + dir.free_text;
    writeRecordBytes(record_count + 1, addEndMarkerBytes());
  }

  // A new block at the end; the volume entry first.
  void add(const std::string& disk_name, ImageDirectory& dir) {
    DiskEntry disk;
    disk.text = padRight(disk_name, 38);
    disk.first = record_count + 1;
    for (size_t i = 0; i < dir.entries.size(); ++i)
      writeRecord(record_count + 1 + static_cast<int>(i),
                  newRecord(dir.entries[i], disk_name, i == 0));
    // Raised only after the loop, which counts from the old value. With 12 records and 5 entries,
    // the block takes 13 to 17, the disk gets first 13 and last 17, and the marker goes to 18.
    record_count += static_cast<int>(dir.entries.size());
    disk.last = record_count;
    disks.push_back(disk);
    finish(static_cast<int>(disks.size()), disk_name, dir);
  }

  // The disk's records matched against the entries read, as the update
  // does it.
  UpdateWalk matchUpdate(int position, const std::string& disk_name,
                         const ImageDirectory& dir) const {
    // The names keep the order of dir.entries, because the walk's results are used as indexes into
    // that list. Nothing is written here, so the caller can still turn the update down.
    std::vector<std::string> names;
    names.reserve(dir.entries.size());
    for (const ImageEntry& e : dir.entries) names.push_back(e.name);
    return walkDiskUpdate(disks[position - 1], disk_name, record_count, names,
                          [this](int r) { return readRecord(r); });
  }

  struct UpdateCounts {
    int kept = 0, deleted = 0, added = 0;
  };

  // The walk must come from matchUpdate for the same disk and directory, with no change to the
  // catalogue in between, since its record numbers and entry indexes are used unchecked.
  UpdateCounts update(int position, const std::string& disk_name, const ImageDirectory& dir,
                      const UpdateWalk& walk) {
    UpdateCounts counts;
    const std::vector<bool>& matched = walk.matched;
    int first = walk.first, last = walk.last;
    for (const UpdateMatch& m : walk.matches) {
      if (m.entry >= 0) {
        const ImageEntry& e = dir.entries[m.entry];
        // The old record is read back and only date and size are replaced; that is how its
        // category and description survive.
        CatalogueRecord record = readRecord(m.record);
        record.date = padRight(e.date, 8);
        record.size = sizeFieldFor(e);
        writeRecord(m.record, record);
        ++counts.kept;
      } else {
        // A vanished file's record is overwritten where it stands. No record moves, so the numbers
        // held by other disks stay right and record_count does not fall.
        writeRecordBytes(m.record, deletedRecordBytes());
        ++counts.deleted;
      }
    }
    // Must come before the loop raises record_count: a first beyond the end then becomes the
    // number the next appended record will get.
    if (first > record_count) first = record_count + 1;
    for (size_t j = 0; j < dir.entries.size(); ++j) {
      if (matched[j]) continue;
      ++record_count;
      writeRecord(record_count, newRecord(dir.entries[j], disk_name, j == 0 && dir.has_label));
      // New entries go to the end of the catalogue, so the range can stretch over other disks. A
      // disk at 1 to 7 in a catalogue of 12 that gains one file becomes 1 to 13.
      last = record_count;
      ++counts.added;
    }
    disks[position - 1].first = first;
    disks[position - 1].last = last;
    finish(position, disk_name, dir);
    return counts;
  }
};

int runAdd(AddOptions options) {
  // The name is checked before the catalogue is opened, so a bad --name stops the run before any
  // file is read.
  if (!options.name.empty()) {
    if (options.images.size() > 1)
      throw CommandError("--name names one disk: give it with one IMAGE");
    options.name = diskNameOption(options.name);
  }
  CatalogueSource source = locateCatalogue(options.catalogue);
  Run run{loadCatalogue(source, CatalogueUse::Change)};
  const int dos = source.config.dos <= 1 ? 1 : 2;
  std::set<std::string> taken_in_run;
  std::vector<std::string> not_added;  // cut off at a limit
  std::string limit;
  int failed = 0, added = 0, updated = 0, skipped = 0;

  auto say = [&options](const std::string& line) {
    std::cerr << options.speaker << ": " << terminalText(line) << "\n";
  };

  // An archive gives its diskette images in the order of their names, each
  // named "SET.zip:DISK1.IMG".
  struct Listed {
    std::string shown, path, member;
  };
  std::vector<Listed> images;
  for (const std::string& given : options.images) {
    std::error_code ec;
    const std::string path = fs::absolute(given, ec).string();
    std::vector<std::string> others;
    std::string problem;
    // fs::absolute gives an empty path when it fails, hence the fall back to the name as given.
    // One file can yield several images, or none.
    for (const BoxImage& b : imagesOfFile(ec ? given : path, &others, &problem))
      images.push_back({b.member.empty() ? given : given + ":" + b.member, b.path, b.member});
    for (const std::string& other : others)
      say(given + ":" + other + ": passed over: not a diskette image");
    if (!problem.empty()) {
      say(given + ": " + problem);
      ++failed;
    }
  }
  // Counts the images found, not the arguments: an archive of three makes "image 1 of 3".
  const int total = static_cast<int>(images.size());

  for (int i = 0; i < total; ++i) {
    const std::string& image = images[i].shown;
    // Once a limit is met, the images left are listed without being read, even those that would
    // only be updates.
    if (!limit.empty()) {
      not_added.push_back(image);
      continue;
    }
    const std::string counter =
        "image " + std::to_string(i + 1) + " of " + std::to_string(total) + ", " + image;
    ImageDirectory dir = readImageDirectory(images[i].path, images[i].member, dos, options.force);
    if (!dir.read) {
      say(counter + ": skipped: " + dir.problem);
      ++failed;
      continue;
    }
    if (!dir.warning.empty()) say(counter + ": " + dir.warning);

    // Named by --name, else by its volume label, else by its file name; a
    // name an earlier image of this run took is made unique.
    std::string base;
    // Relies on the volume entry being the first one whenever has_label is set. A label that is
    // blank or reserved falls through to the file name below.
    if (dir.has_label) base = trimmed(cleanName(leftOf(dir.entries[0].name, 8)));
    if (base.empty() || reservedDiskName(padRight(base, 8)))
      base = diskNameFromImageFile(images[i].member.empty() ? image : images[i].member);
    std::string disk_name = options.name.empty() ? padRight(base, 8) : options.name;
    if (options.name.empty()) {
      // Looks only at names of this run, not at the catalogue: a second DISK1 becomes DISK1~1,
      // while a name from an earlier run is left for the lookup below to skip or update.
      for (int k = 1; taken_in_run.count(disk_name); ++k) disk_name = runName(base, k);
      // --update never guesses: where the name could be any of several
      // disks that earlier runs named after it, it asks which.
      if (options.update) {
        std::vector<std::string> alike;
        for (int k = 0; k < 100; ++k)
          if (run.findDisk(runName(base, k)) != 0) alike.push_back(pcText(runName(base, k)));
        if (alike.size() > 1) {
          std::string list;
          for (const std::string& n : alike) list += (list.empty() ? "" : ", ") + n;
          say(counter + ": skipped: " + pcText(base) + " could be any of " +
              std::to_string(alike.size()) + " disks of the catalogue (" + list +
              "); give the one to renew with --name");
          ++failed;
          continue;
        }
      }
    }
    // Entered before the checks below, so the name counts as taken even if this image is then
    // skipped, and the next image with the same label gets a suffix.
    taken_in_run.insert(disk_name);
    // Names on the terminal are UTF-8, as every other text.
    const std::string shown = pcText(disk_name);

    const int found = run.findDisk(disk_name);
    if (found != 0 && !options.update) {
      say(counter + ": skipped: the name " + shown +
          " is already in the catalogue (--update renews its listing)");
      // Counted apart from failed: a name already in use does not make the exit status an error.
      ++skipped;
      continue;
    }
    if (found == 0) {
      if (run.disks.size() >= static_cast<size_t>(kMaxDisks)) {
        limit = "the catalogue holds 200 disks";
        not_added.push_back(image);
        continue;
      }
      // The volume entry made below needs a place too. With an entry_room of 64, 63 entries pass
      // and become 64, while 64 are refused.
      if (!dir.has_label && static_cast<int>(dir.entries.size()) >= dir.entry_room) {
        say(counter + ": skipped: the disk has " + std::to_string(dir.entries.size()) +
            " entries and no volume name; it cannot be added");
        ++failed;
        continue;
      }
      if (!dir.has_label) {
        ImageEntry volume;
        // Eight characters and four blanks fill the 12 of the file name field. The entry goes to
        // the front because add gives the volume category to entry 0.
        volume.name = disk_name + "    ";
        volume.date = std::string(8, ' ');
        volume.has_size = false;
        volume.category = kVolumeCategory;
        dir.entries.insert(dir.entries.begin(), std::move(volume));
        dir.has_label = true;
      }
      // Tested after the volume entry is put in, so that it is counted. With 6 entries, 9993
      // records still pass and 9994 do not.
      if (run.record_count + static_cast<int>(dir.entries.size()) > kMaxRecords) {
        limit = "the catalogue cannot hold more than 9999 records";
        not_added.push_back(image);
        continue;
      }
      run.add(disk_name, dir);
      ++added;
      say(counter + ": added as " + shown + ", " + std::to_string(dir.entries.size()) +
          " records; " + std::to_string(run.record_count) + " in the catalogue");
      continue;
    }
    const UpdateWalk walk = run.matchUpdate(found, disk_name, dir);
    // Only entries without a record add to the count; matched and deleted ones reuse their places.
    if (run.record_count + walk.newEntries() > kMaxRecords) {
      limit = "the catalogue cannot hold more than 9999 records";
      not_added.push_back(image);
      continue;
    }
    Run::UpdateCounts c = run.update(found, disk_name, dir, walk);
    ++updated;
    say(counter + ": updated " + shown + ", " + std::to_string(c.kept) + " unchanged, " +
        std::to_string(c.deleted) + " deleted, " + std::to_string(c.added) + " added; " +
        std::to_string(run.record_count) + " in the catalogue");
  }

  if (!limit.empty()) {
    std::string names;
    for (const std::string& n : not_added) names += (names.empty() ? "" : ", ") + n;
    say(limit + "; not added: " + names);
  }

  if (run.changed) {
    // Tested before the commit, while the changes exist only in memory, so either throw below
    // leaves the files as they were.
    if (!indexNumbersFit(run.cat.index)) {
      // A disk of the index whose record numbers no record can have is the
      // index's damage, not the catalogue's size.
      for (const DiskEntry& d : run.cat.index.disks) {
        if (d.first >= 0 && d.first <= kMaxRecords && d.last >= 0 && d.last <= kMaxRecords)
          continue;
        std::string name = d.name();
        // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole name is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        throw CommandError("the disk index is damaged: disk " + name + " has records " +
                           std::to_string(d.first) + " to " + std::to_string(d.last) +
                           ", outside 0 to 9999 (VX7-READ reads the disk again to mend it); "
                           "nothing was changed");
      }
      throw CommandError("the catalogue would pass 9999 records; nothing was changed");
    }
    std::string reason;
    CommitResult result = commitCatalogue(*source.drives, source.params, &run.cat.records,
                                          formatDiskIndex(run.cat.index), reason);
    if (result == CommitResult::NotChanged)
      throw CommandError("nothing was changed in " + source.shown_name + ": " + reason);
    // Pending counts as success: the user is told, and the exit status does not change.
    if (result == CommitResult::Pending)
      say("the new index could not yet take the old one's place (" + reason +
          "); it is put in place the next time the catalogue is opened");
  }
  if (total > 1)
    say(std::to_string(added) + " added, " + std::to_string(updated) + " updated, " +
      std::to_string(skipped + failed + static_cast<int>(not_added.size())) + " not added");
  return (failed > 0 || !not_added.empty()) ? kExitError : kExitDone;
}

}  // namespace

// Runs with --name, --update and --force at their defaults, so names already in the catalogue are
// skipped. Errors reach the caller as CommandError.
int addImagesToCatalogue(const std::vector<std::string>& images, const std::string& catalogue,
                         const std::string& speaker) {
  AddOptions options;
  options.images = images;
  options.catalogue = catalogue;
  options.speaker = speaker;
  return runAdd(options);
}

void addAddCommand(CLI::App& app, int& status) {
  // The parser writes into these options and the callback runs after this function has returned,
  // so the callback's shared pointer keeps them alive. status is held by reference and must
  // outlive the parse.
  auto options = std::make_shared<AddOptions>();
  CLI::App* cmd = app.add_subcommand(
      "add", "Catalogue diskette images (raw, later formats, containers, captures, archives of "
             "images, block devices)");
  cmd->add_option("IMAGE", options->images, "Diskette images to add")->required()->type_name("PATH");
  cmd->add_option("--name", options->name,
                  "The disk's name in the catalogue, 1 to 8 characters (default: its volume "
                  "label, else the image's file name)")
      ->type_name("NAME");
  cmd->add_flag("--update", options->update,
                "Renew the listing of a disk whose name is already in the catalogue, keeping "
                "its categories and descriptions (without it such an image is skipped); where "
                "the label could name several disks, --name says which");
  cmd->add_flag("--force", options->force,
                "Add a damaged image too (its boot sector and FAT disagree, its FAT cannot be "
                "read, or the file is shorter than its format), with what can be read");
  addCatalogueOption(*cmd, options->catalogue);
  cmd->callback([options, &status] { status = runAdd(*options); });
}

}  // namespace vx::shell
