#include "platform/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/fat12_image.h"

namespace vx {
namespace {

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
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool validPart(const std::string& part, size_t max) {
  if (part.size() > max) return false;
  for (unsigned char c : part)
    if (!validNameChar(c)) return false;
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentDirectory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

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
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    base = trimBlanks(s.substr(0, dot));
    ext = trimBlanks(s.substr(dot + 1));
  }
  if (base.empty() || !validPart(base, 8) || !validPart(ext, 3)) return false;
  name = ext.empty() ? base : base + "." + ext;
  return true;
}

std::string shownHostPath(const std::string& path) {
  const std::string here = currentDirectory();
  if (here.size() > 1 && path.size() > here.size() + 1 && path.compare(0, here.size(), here) == 0 &&
      path[here.size()] == '/')
    return path.substr(here.size() + 1);
  return path;
}

std::string hostReason(const std::string& path, int err) {
  return shownHostPath(path) + ": " + std::strerror(err);
}

DriveTable::DriveTable(const MachineConfig& config) {
  for (const auto& [letter, path] : config.drives) {
    if (isDirectory(path))
      drives_[letter] = makeFolderDrive(path);
    else
      drives_[letter] = makeImageDrive(path);
  }
  current_letter_ = config.current_drive >= 'A' && config.current_drive <= 'Z'
                        ? config.current_drive
                        : 'C';
  if (!drives_.count(current_letter_))
    drives_[current_letter_] =
        makeFolderDrive(config.current_dir.empty() ? currentDirectory() : config.current_dir);
}

Drive* DriveTable::find(char letter) {
  if (letter == '\0') letter = current_letter_;
  auto it = drives_.find(letter);
  return it == drives_.end() ? nullptr : it->second.get();
}

std::string DriveTable::notReadyReason(int drive) {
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
  if (drive < 0 || drive > 26) return false;
  Drive* d = find(drive == 0 ? '\0' : static_cast<char>('A' + drive - 1));
  return d && d->freeSpace(out);
}

bool DriveTable::exists(const std::string& dos_name) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return false;
  Drive* d = find(letter);
  return d && d->exists(name);
}

std::optional<std::string> DriveTable::readAll(const std::string& dos_name) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return std::nullopt;
  Drive* d = find(letter);
  if (!d) return std::nullopt;
  return d->readAll(name);
}

bool DriveTable::writeAll(const std::string& dos_name, const std::string& bytes) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return false;
  Drive* d = find(letter);
  return d && d->writeAll(name, bytes);
}

bool DriveTable::remove(const std::string& dos_name) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return false;
  Drive* d = find(letter);
  return d && d->remove(name);
}

bool DriveTable::rename(const std::string& from, const std::string& to) {
  char from_letter, to_letter;
  std::string from_name, to_name;
  if (!splitDosName(from, from_letter, from_name) || !splitDosName(to, to_letter, to_name))
    return false;
  // The new name may repeat the drive, but a rename never moves a file.
  if (to_letter != '\0' && to_letter != from_letter) return false;
  Drive* d = find(from_letter);
  return d && d->rename(from_name, to_name);
}

std::unique_ptr<RandomFile> DriveTable::openRandom(const std::string& dos_name) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return nullptr;
  Drive* d = find(letter);
  return d ? d->openRandom(name) : nullptr;
}

std::optional<std::string> DriveTable::hostPath(const std::string& dos_name) {
  char letter;
  std::string name;
  if (!splitDosName(dos_name, letter, name)) return std::nullopt;
  Drive* d = find(letter);
  if (!d) return std::nullopt;
  return d->hostPath(name);
}

std::unique_ptr<Drive> makeImageDrive(const std::string& path) {
  return std::make_unique<Fat12Image>(path);
}

}  // namespace vx
