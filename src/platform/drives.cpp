/*
 * Turns a DOS file name into a drive and a checked name on it, then hands the operation to that
 * drive. File operations go through resolve, which splits the name with splitDosName and looks the
 * letter up with find; rename and replace reach it through resolvePair. When a drive refuses to
 * read or change a file, failed copies its reason into last_error_ under the name shown to the
 * user. The constructor settles which letters exist, so a Drive pointer stays good as long as the
 * table does.
 */
#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/container_image.h"
#include "platform/disk_file_drive.h"
#include "fat/fat12_image.h"
#include "ground/host_io.h"
#include "platform/image_box.h"

namespace vx {
namespace {

// A string of blanks alone has to leave early: substr with a start of npos throws.
std::string trimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Characters DOS accepts in a file name: letters, digits, the punctuation
// below, and the codes above 127.
bool validNameChar(unsigned char c) {
  if (c >= 128) return true;
  // Small letters are refused, so a name must be capitalised before it is checked, as splitDosName
  // does.
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the zero that ends its list, hence the test of c against 0. Dot, blank,
  // colon, slash and backslash are not in the list, which keeps a name from leading out of its
  // drive.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// An empty part passes, as an extension may be missing; splitDosName tests the base for emptiness
// itself.
bool validPart(const std::string& part, size_t max) {
  if (part.size() > max) return false;
  for (unsigned char c : part)
    if (!validNameChar(c)) return false;
  return true;
}

// stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
// gives false, and the DriveTable constructor then treats it as an image.
bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDirectory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

// The letter is stored before the rest is checked: "B:" returns false with drive 'B' and an empty
// name. Callers must go by the result, not by the outputs.
bool splitDosName(const std::string& dos_name, char& drive, std::string& name) {
  drive = '\0';
  name.clear();
  std::string s = trimBlanks(dos_name);
  if (s.size() >= 2 && s[1] == ':') {
    char d = s[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (d < 'A' || d > 'Z') return false;
    drive = d;
    s = trimBlanks(s.substr(2));
  }
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Names as the catalogue holds them are blank-padded ("READ    .DOC",
  // "AB      .C  "): blanks before the dot and after the extension go.
  std::string base = s, ext;
  // The split is at the first dot, so a later one lands in the extension and is refused there:
  // "A.B.C" gives "A" and "B.C". ".." fails on its empty base.
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    base = trimBlanks(s.substr(0, dot));
    ext = trimBlanks(s.substr(dot + 1));
  }
  if (base.empty() || !validPart(base, 8) || !validPart(ext, 3)) return false;
  // An extension of blanks alone drops the dot too: "ABC     .   " becomes "ABC".
  name = ext.empty() ? base : base + "." + ext;
  return true;
}

DriveTable::DriveTable(const MachineConfig& config) {
  for (const auto& [letter, path] : config.drives) {
    // An existing folder is mounted as a folder even when its path also reads as the spec of a
    // box.
    if (isImageBoxSpec(path) && !isDirectory(path)) {
      drives_[letter] = std::make_unique<ImageBox>(letter, path);
      boxes_.push_back(letter);
    } else if (isDirectory(path)) {
      drives_[letter] = makeFolderDrive(path);
    } else {
      drives_[letter] = makeImageDrive(path);
      images_[letter] = path;
    }
  }
  current_letter_ = config.current_drive >= 'A' && config.current_drive <= 'Z'
                        ? config.current_drive
                        : 'C';
  // The start folder is mounted only when nothing is mapped to the current letter. Either way that
  // letter has a drive afterwards, so find('\0') cannot come back empty.
  if (!drives_.count(current_letter_))
    drives_[current_letter_] =
        makeFolderDrive(config.current_dir.empty() ? currentDirectory() : config.current_dir);
  locks_.adoptHandedOver();
  // What libdsk's children of a run that was killed left in TMPDIR, looked
  // for by a run that has images (only they may use libdsk): a run without
  // any need not read through TMPDIR at its start.
  if (!images_.empty() || !boxes_.empty()) removeStaleContainerScratch();
}

// The lock is remembered under dos_name exactly as spelt, so unlock must be given the same
// spelling. When the drive names no lock file, Taken is returned without an entry, and the later
// unlock does nothing.
LockResult DriveTable::lock(const std::string& dos_name, const std::string& holder,
                            std::string& detail) {
  detail.clear();
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  const std::string file = d ? d->lockFile(name) : "";
  if (file.empty()) return LockResult::Taken;  // nothing there to guard
  const LockResult result = locks_.take(file, holder, detail);
  // Let go later by the file locked now: a box of images may have another
  // image in the drive by then.
  if (result == LockResult::Taken) lock_files_[dos_name] = file;
  return result;
}

void DriveTable::unlock(const std::string& dos_name) {
  auto it = lock_files_.find(dos_name);
  if (it == lock_files_.end()) return;
  // Copied, because erasing the entry destroys the string that the loop and the release still
  // need.
  const std::string file = it->second;
  lock_files_.erase(it);
  for (const auto& [name, other] : lock_files_)
    if (other == file) return;  // still held under another name of the same file
  locks_.release(file);
}

std::string imageLockFile(const std::string& path) {
  struct stat st;
  // A device is named by its device number, not its path, so two paths to the same device share
  // one lock file. A TMPDIR that is not absolute is ignored, since it would mean another folder
  // for each working directory.
  if (::stat(path.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))) {
    const char* t = std::getenv("TMPDIR");
    const std::string folder = t && *t == '/' ? t : "/tmp";
    return folder + "/vx-lock-device-" + std::to_string(static_cast<unsigned long>(st.st_rdev));
  }
  const size_t slash = path.find_last_of('/');
  // The folder keeps its slash: "disks/GAMES.IMG" gives "disks/.GAMES.IMG.vx-lock", and a bare
  // "GAMES.IMG" gives ".GAMES.IMG.vx-lock".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return (slash == std::string::npos ? "" : folder) + "." + base + ".vx-lock";
}

Drive* DriveTable::find(char letter) {
  if (letter == '\0') letter = current_letter_;
  auto it = drives_.find(letter);
  return it == drives_.end() ? nullptr : it->second.get();
}

std::string DriveTable::notReadyReason(int drive) {
  // Numbers count from 0 here, so 25 is Z and 26 is already out of range.
  if (drive < 0 || drive >= 26) return "";
  const char letter = static_cast<char>('A' + drive);
  Drive* d = find(letter);
  if (!d) return "volarix.cfg maps nothing to " + std::string(1, letter) + ":";
  return d->notReadyReason();
}

int DriveTable::readSector(int drive, int dos_version, int sector, uint8_t* buffer) {
  if (drive < 0 || drive >= 26) return kStatusNotReady;
  Drive* d = find(static_cast<char>('A' + drive));
  return d ? d->readSector(dos_version, sector, buffer) : kStatusNotReady;
}

bool DriveTable::freeSpace(int drive, FreeSpace& out) {
  // Numbers count from 1 here, with 0 for the current drive, so 26 is Z and valid, unlike in
  // readSector.
  if (drive < 0 || drive > 26) return false;
  Drive* d = find(drive == 0 ? '\0' : static_cast<char>('A' + drive - 1));
  return d && d->freeSpace(out);
}


Drive* DriveTable::resolve(const std::string& dos_name, std::string& name, std::string& shown) {
  char letter;
  if (!splitDosName(dos_name, letter, name)) {
    shown = trimBlanks(dos_name);
    last_error_ = shown + ": not a valid file name";
    return nullptr;
  }
  shown = letter ? std::string(1, letter) + ":" + name : name;
  Drive* d = find(letter);
  // Only a name with a letter can get here, as the current drive is always mapped; the letter
  // printed is therefore never '\0'.
  if (!d) last_error_ = shown + ": drive " + std::string(1, letter) + ": is not ready";
  return d;
}

// Returns false in every case, so that callers can write "operation || failed(...)". It must be
// called straight after the failure, while the drive's lastError still belongs to it.
bool DriveTable::failed(Drive* d, const std::string& shown) {
  std::string why = d->lastError();
  last_error_ = shown + ": " + (why.empty() ? std::string("failed") : why);
  return false;
}

bool DriveTable::exists(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  // A file that is merely absent is an answer, not a failure, so last_error_ is left as it was.
  return d && d->exists(name);
}

std::optional<std::string> DriveTable::readAll(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return std::nullopt;
  auto bytes = d->readAll(name);
  if (!bytes) failed(d, shown);
  return bytes;
}

bool DriveTable::writeAll(const std::string& dos_name, std::string_view bytes) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return false;
  return d->writeAll(name, bytes) || failed(d, shown);
}

// A drive's writer whose failures are told as the table tells them, with
// the name of the file.
class DriveTable::TableWriter : public PieceWriter {
 public:
  // Keeps a reference to the table and a bare pointer to its drive, so the table must outlive the
  // writer.
  TableWriter(DriveTable& table, Drive* drive, std::string shown,
              std::unique_ptr<PieceWriter> writer)
      : table_(table), drive_(drive), shown_(std::move(shown)), writer_(std::move(writer)) {}
  bool write(std::string_view bytes) override {
    return writer_->write(bytes) || table_.failed(drive_, shown_);
  }
  bool finish() override { return writer_->finish() || table_.failed(drive_, shown_); }

 private:
  DriveTable& table_;
  Drive* drive_;
  std::string shown_;
  std::unique_ptr<PieceWriter> writer_;
};

std::unique_ptr<PieceWriter> DriveTable::writeInPieces(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return nullptr;
  std::unique_ptr<PieceWriter> writer = d->writeInPieces(name);
  if (!writer) {
    failed(d, shown);
    return nullptr;
  }
  return std::make_unique<TableWriter>(*this, d, shown, std::move(writer));
}

std::string DriveTable::cannotWrite(const std::string& dos_name) {
  std::string name, shown;
  char letter;
  // resolve gives nullptr both for a bad name and for an unmapped drive; splitting the name first
  // tells the two apart.
  if (!splitDosName(dos_name, letter, name)) return "not a valid file name";
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return "it is not ready or not there";
  return d->cannotWrite(name);
}

bool DriveTable::remove(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return false;
  return d->remove(name) || failed(d, shown);
}

Drive* DriveTable::resolvePair(const std::string& from, const std::string& to,
                               std::string& from_name, std::string& to_name,
                               std::string& from_shown) {
  Drive* d = resolve(from, from_name, from_shown);
  if (!d) return nullptr;
  char from_letter, to_letter;
  std::string ignored;
  // resolve does not give back the letter, so `from` is split again; it is known to be valid by
  // now, and the result can be ignored.
  splitDosName(from, from_letter, ignored);
  if (!splitDosName(to, to_letter, to_name)) {
    last_error_ = trimBlanks(to) + ": not a valid file name";
    return nullptr;
  }
  // The new name may repeat the drive, but a file never moves to another.
  if (to_letter != '\0' && to_letter != from_letter) {
    last_error_ = from_shown + ": cannot be moved to another drive";
    return nullptr;
  }
  return d;
}

bool DriveTable::rename(const std::string& from, const std::string& to) {
  std::string from_name, to_name, from_shown;
  Drive* d = resolvePair(from, to, from_name, to_name, from_shown);
  return d && (d->rename(from_name, to_name) || failed(d, from_shown));
}

bool DriveTable::writesTogether(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  return d && d->writesTogether();
}

bool DriveTable::writeTogether(const NamedBytes& files) {
  // Beyond making an empty list a success, this guarantees that the loop has set drive before it
  // is used below.
  if (files.empty()) return true;
  Drive::NamedBytes named;
  Drive* drive = nullptr;
  std::string first_shown;
  for (const auto& [dos_name, bytes] : files) {
    std::string name, shown;
    Drive* d = resolve(dos_name, name, shown);
    if (!d) return false;
    // Drives are compared, not letters, so "X.TXT" and "C:Y.TXT" go together when C: is current.
    // The names are all resolved before the drive is asked to write, so a refusal here has changed
    // nothing.
    if (drive && d != drive) {
      last_error_ = shown + ": not on the drive of " + first_shown;
      return false;
    }
    if (!drive) first_shown = shown;
    drive = d;
    named.emplace_back(name, bytes);
  }
  return drive->writeTogether(named) || failed(drive, first_shown);
}

bool DriveTable::replace(const std::string& from, const std::string& to) {
  std::string from_name, to_name, from_shown;
  Drive* d = resolvePair(from, to, from_name, to_name, from_shown);
  return d && (d->replace(from_name, to_name) || failed(d, from_shown));
}

std::unique_ptr<RandomFile> DriveTable::openRandom(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return nullptr;
  std::unique_ptr<RandomFile> file = d->openRandom(name);
  if (!file) {
    failed(d, shown);
    return nullptr;
  }
  file->setDisplayName(shown);
  return file;
}

std::optional<std::string> DriveTable::hostPath(const std::string& dos_name) {
  std::string name, shown;
  Drive* d = resolve(dos_name, name, shown);
  if (!d) return std::nullopt;
  return d->hostPath(name);
}

bool DriveTable::takeSwapKey(Key key) {
  if (boxes_.empty() || !key.extended()) return false;
  size_t which;
  if (key.scan == scan::kF12)
    which = 0;
  else if (key.scan == scan::kShiftF12)
    which = 1;
  else
    return false;
  // With a single box, Shift-F12 changes no image but is still taken. The cast holds because
  // boxes_ lists only letters given an ImageBox by the constructor.
  if (which < boxes_.size()) static_cast<ImageBox*>(drives_[boxes_[which]].get())->next();
  return true;
}

std::string DriveTable::title() {
  if (boxes_.empty()) return "";
  std::string t = "VOLARIX";
  // Folder drives are left out. An image at "disks/GAMES.IMG" in A: gives "VOLARIX  A: GAMES.IMG";
  // a path without a slash is shown whole, because npos + 1 is 0.
  for (const auto& [letter, drive] : drives_) {
    std::string what;
    if (std::find(boxes_.begin(), boxes_.end(), letter) != boxes_.end())
      what = static_cast<ImageBox*>(drive.get())->shown();
    else if (auto it = images_.find(letter); it != images_.end())
      what = it->second.substr(it->second.find_last_of('/') + 1);
    else
      continue;
    t += "  ";
    t += letter;
    t += ": " + what;
  }
  // A file name could hold anything, terminal controls included.
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return t;
}

std::unique_ptr<Drive> makeImageDrive(const std::string& path) {
  return std::make_unique<DiskFileDrive>(path);
}

std::unique_ptr<Drive> makeImageDrive(const std::string& path, const std::string& member) {
  return std::make_unique<DiskFileDrive>(path, member);
}

}  // namespace vx
