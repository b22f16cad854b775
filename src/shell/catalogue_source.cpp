#include "shell/catalogue_source.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/catalogue_commit.h"
#include "common/catalogue_files.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace fs = std::filesystem;

std::string CatalogueSource::recordFile() const { return recordFileName(params); }
std::string CatalogueSource::indexFile() const { return indexFileName(params); }

std::vector<std::string> CatalogueSource::ownFiles() const {
  std::vector<std::string> files;
  for (const std::string& dos_name :
       {recordFile(), indexFile(), pendingRecordFileName(params), pendingIndexFileName(params),
        pendingDiskChangeFileName(params), std::string(kParameterFileName)}) {
    char letter;
    std::string name;
    if (!splitDosName(dos_name, letter, name)) continue;
    if (letter == '\0') letter = drives->currentDrive();
    auto mapped = config.drives.find(letter);
    std::error_code ec;
    std::string folder;
    if (mapped == config.drives.end()) {
      if (letter != drives->currentDrive()) continue;
      folder = config.current_dir.empty() ? fs::current_path(ec).string() : config.current_dir;
    } else if (fs::is_directory(mapped->second, ec)) {
      folder = mapped->second;
    } else {
      // The image (or device) the file lies on, and its lock.
      files.push_back(mapped->second);
      if (dos_name == recordFile()) files.push_back(imageLockFile(mapped->second));
      continue;
    }
    auto path = drives->hostPath(dos_name);
    files.push_back(path ? *path : folder + "/" + name);
    // The lock is held on a file beside the catalogue's, by its DOS name.
    if (dos_name == recordFile()) files.push_back(folder + "/." + name + ".vx-lock");
  }
  return files;
}

// A variable that is set but empty counts as not set, so an empty VOLARIX_HOME falls through to
// HOME. Whether the folder exists is left to the caller.
std::string packageFolder() {
  if (const char* home = std::getenv("VOLARIX_HOME"); home && *home) return home;
  const char* user_home = std::getenv("HOME");
  if (!user_home || !*user_home)
    throw CommandError("no package folder: neither VOLARIX_HOME nor HOME is set");
  return std::string(user_home) + "/volarix";
}

namespace {

// The host path of a DOS file of the drives, for messages.
std::string hostPathOf(DriveTable& drives, const std::string& dos_name,
                       const std::string& fallback) {
  if (auto path = drives.hostPath(dos_name)) return *path;
  return fallback;
}

// Takes the name without its extension, so a dot is refused too. Control characters, blanks and
// bytes from 127 up are refused as well, which leaves plain ASCII names.
bool isDosBaseName(const std::string& s) {
  if (s.empty() || s.size() > 8) return false;
  for (unsigned char c : s)
    if (c <= 32 || c == '.' || c == '/' || c == '\\' || c == ':' || c == '"' || c == '*' ||
        c == '?' || c == '<' || c == '>' || c == '|' || c >= 127)
      return false;
  return true;
}

}  // namespace

CatalogueSource locateCatalogue(const std::string& catalogue_path) {
  CatalogueSource source;
  if (!catalogue_path.empty()) {
    // A record file NAME.DTA (the extension may be left off) in a folder.
    fs::path path = fs::absolute(catalogue_path);
    std::string stem = path.filename().string();
    const std::string ext = path.extension().string();
    if (!ext.empty()) {
      std::string lower = ext;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != ".dta")
        throw CommandError(catalogue_path + ": a catalogue is a record file NAME.DTA");
      stem = path.stem().string();
    }
    if (!isDosBaseName(stem))
      throw CommandError(catalogue_path +
                         ": a catalogue's name is a DOS file name, 8.3: 1 to 8 characters "
                         "before the dot and DTA after it, for example GAMES85.DTA");
    std::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec))
      throw CommandError(path.parent_path().string() + ": no such folder");
    MachineConfig config;
    config.current_dir = path.parent_path().string();
    config.printer_file = "/dev/null";
    source.config = config;
    source.drives = std::make_unique<DriveTable>(source.config);
    source.params.item(kDataDrive) = "";
    source.params.item(kDataName) = stem;
    source.shown_name = catalogue_path;
    // The DOS version of the images read: the volarix.cfg the programs would
    // see from here (its drives are not used).
    // A line it cannot read is reported as for the package folder's.
    MachineConfig seen;
    ConfigError error;
    if (!loadMachineConfig(seen, error)) {
      if (error.file.empty()) error.file = fs::absolute("volarix.cfg").string();
      throw CommandError(describe(error));
    }
    source.config.dos = seen.dos;
    return source;
  }

  const std::string folder = packageFolder();
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw CommandError("no package folder " + folder +
                       " (run: volarix setup, or give --catalogue PATH)");
  // The machine the programs see when they start in the folder: its
  // volarix.cfg, else the user's ($XDG_CONFIG_HOME/volarix, ~/.config/volarix).
  MachineConfig config;
  std::string cfg = folder + "/volarix.cfg";
  if (!fs::exists(fs::symlink_status(cfg, ec))) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg == '/' ? xdg : home && *home ? std::string(home) + "/.config" : "";
    cfg = base.empty() ? "" : base + "/volarix/volarix.cfg";
  }
  if (!cfg.empty() && fs::exists(fs::symlink_status(cfg, ec))) {
    if (const std::string why = notASettingsFile(cfg); !why.empty())
      throw CommandError(cfg + ": " + why);
    std::string text;
    if (FILE* f = std::fopen(cfg.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    } else {
      throw CommandError(cfg + ": cannot be read");
    }
    ConfigError error;
    if (!parseMachineConfig(text, fs::path(cfg).parent_path().string(), config, error)) {
      error.file = cfg;
      throw CommandError(describe(error));
    }
  }
  config.current_dir = folder;
  source.config = config;
  source.drives = std::make_unique<DriveTable>(source.config);
  auto params = source.drives->readAll(kParameterFileName);
  if (!params)
    throw CommandError(folder + "/" + kParameterFileName +
                       " is missing (run: volarix setup, or give --catalogue PATH)");
  ParameterLoad load = parseParameterFile(*params, source.params);
  if (!load.problem.empty())
    throw CommandError(folder + "/" + kParameterFileName + " is damaged: " + load.problem);
  const std::string record_file = source.recordFile();
  source.shown_name = hostPathOf(*source.drives, record_file,
                                 source.params.item(kDataDrive).empty()
                                     ? folder + "/" + record_file
                                     : record_file);
  return source;
}

std::string LoadedCatalogue::recordBytes(int n) const {
  const size_t at = static_cast<size_t>(n - 1) * kRecordLength;
  std::string bytes(kRecordLength, '\0');
  // For n = 0 the unsigned offset wraps round, so n is tested before at is used. When the file
  // ends inside the record, the bytes that are there are copied and the rest stays NUL; the result
  // keeps its full length.
  if (n >= 1 && at < records.size())
    bytes.replace(0, std::min<size_t>(kRecordLength, records.size() - at), records, at,
                  kRecordLength);
  return bytes;
}

LoadedCatalogue loadCatalogue(CatalogueSource& source, CatalogueUse use) {
  DriveTable& drives = *source.drives;
  const bool allow_new = use == CatalogueUse::Change;
  // One program at a time may change a catalogue, and a change cut off is
  // finished only under its lock. A reader that finds it held by another
  // program reads the catalogue as it stands (the other's change under way
  // is no change cut off); one that gets it lets go once it has read.
  std::string holder;
  const LockResult lock =
      drives.lock(source.recordFile(),
                  use == CatalogueUse::Change ? "volarix-add" : "volarix", holder);
  if (lock == LockResult::Busy && use == CatalogueUse::Change)
    throw CommandError(source.shown_name + " is in use by " + holder +
                       "; nothing was changed");
  // A lock that cannot be taken is no lock: nothing is written, not even
  // the end of a change cut off.
  if (lock == LockResult::Failed && use == CatalogueUse::Change)
    throw CommandError(source.shown_name + " cannot be locked (" + holder +
                       "); nothing was changed");
  if (lock == LockResult::Taken) {
    std::string reason;
    recoverCatalogue(drives, source.params, &reason);
  }
  struct Release {
    DriveTable& drives;
    std::string name;
    bool release;
    ~Release() {
      if (release) drives.unlock(name);
    }
  } release{drives, source.recordFile(), use == CatalogueUse::Read && lock == LockResult::Taken};

  LoadedCatalogue loaded;
  const std::string record_name = source.recordFile();
  const std::string index_name = source.indexFile();
  auto records = drives.readAll(record_name);
  auto index = drives.readAll(index_name);
  const std::string shown_index = hostPathOf(drives, index_name, index_name);
  const std::string& shown_records = source.shown_name;
  if (!records && !index) {
    if (!allow_new) throw CommandError("no catalogue " + shown_records + " (not found)");
    return loaded;
  }
  if (!index)
    throw CommandError(shown_records + " has no disk index " + index_name +
                       "; the catalogue is not whole");
  if (!records)
    throw CommandError(shown_index + " has no record file " + record_name +
                       "; the catalogue is not whole");
  loaded.exists = true;
  loaded.records = std::move(*records);
  std::string problem;
  if (!parseDiskIndex(*index, loaded.index, problem))
    throw CommandError("the disk index " + shown_index + " is damaged: " + problem);
  if (loaded.index.record_count < 0 || loaded.index.record_count > kMaxRecords)
    throw CommandError("the disk index " + shown_index +
                       " is damaged: the number of records is outside 0 to 9999");
  if (loaded.index.disks.size() > static_cast<size_t>(kMaxDisks))
    throw CommandError("the disk index " + shown_index + " is damaged: more than 200 disks");
  if (loaded.records.size() / kRecordLength < static_cast<size_t>(loaded.index.record_count))
    throw CommandError(shown_records + " is shorter than its index says (" +
                       std::to_string(loaded.index.record_count) + " records)");
  // A count below the records its disks reach would have the next disk
  // written over another's records.
  // (A range past the file's end is that disk's own damage, recounted where
  // the disk is read again.)
  const int in_file = static_cast<int>(std::min<size_t>(loaded.records.size() / kRecordLength,
                                                        static_cast<size_t>(kMaxRecords)));
  int reached = 0;
  for (const DiskEntry& d : loaded.index.disks)
    for (int n : {d.first, d.last})
      if (n <= in_file) reached = std::max(reached, n);
  if (reached > loaded.index.record_count)
    throw CommandError("the disk index " + shown_index + " is damaged: it counts " +
                       std::to_string(loaded.index.record_count) +
                       " records, its disks reach record " + std::to_string(reached) +
                       " (VX7-READ offers to mend it); nothing was changed");
  return loaded;
}

}  // namespace vx::shell
