/*
 * Lets one drive letter hold several diskette images, with one of them in the drive at a time. The
 * constructor turns the source (a wildcard pattern, a .lst file or an archive) into an ordered
 * list, insert() opens one entry as the current drive, and the file and sector operations are
 * passed on to that drive. Two things go into the environment for programs started later: the
 * image now in each box's drive, and which members of an archive are not images. If the list stays
 * empty there is no current drive, and those operations fail.
 */
#include "platform/image_box.h"

#include <errno.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ground/host_paths.h"
#include "media/archive_member_image.h"

namespace vx {
namespace {

constexpr int kStatusNotReadyBox = 128;

// Changes only the ASCII letters A to Z, whatever the locale; other bytes stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// stat follows links, so a link to an image counts, while folders, FIFOs and character devices are
// left out.
bool isImageFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

std::string environmentName(char letter) { return std::string("VOLARIX_DISK_") + letter; }

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// What the environment keeps of the image in the drive: its path, and the
// member of an archive after it.
std::string environmentValue(const BoxImage& image) {
  return image.member.empty() ? image.path : image.path + ":" + image.member;
}

// An archive with files of its own, not a compressed image as it is.
bool isArchiveBox(const std::string& path) {
  // An archive that probe reports a problem with gives false here, so the callers then treat the
  // path as a single image.
  if (!isArchiveFile(path)) return false;
  bool bare = false;
  ArchiveFile archive(path);
  return archive.probe(bare).empty() && !bare;
}

}  // namespace

// Folders are dropped for display, so two images may look alike here; environmentValue keeps the
// full path to tell them apart.
std::string BoxImage::shown() const {
  return member.empty() ? baseName(path) : baseName(path) + ":" + member;
}

// Reads the archive afresh, without the list boxImagesOf keeps in the environment. For a file that
// is no archive box, neither passed_over nor problem is written, so the caller must set them
// beforehand.
std::vector<BoxImage> imagesOfFile(const std::string& path, std::vector<std::string>* passed_over,
                                   std::string* problem) {
  if (!isArchiveBox(path)) return {BoxImage{path, ""}};
  const ArchiveImages found = listArchiveImages(path);
  std::vector<BoxImage> images;
  for (const ArchiveMember& m : found.images) images.push_back(BoxImage{path, m.name});
  if (passed_over) *passed_over = found.others;
  if (problem) {
    *problem = found.problem;
    if (problem->empty() && images.empty()) *problem = "the archive holds no diskette image";
  }
  return images;
}

namespace {

// The images of one file of a box. An archive's are told apart by their
// first bytes, which takes a pass through its members' data: what that
// found is kept in the environment with the archive's stamp, so that the
// programs started after this one (a hand-over starts one anew) list the
// same archive without that pass.
std::vector<BoxImage> boxImagesOf(const std::string& path, std::string* problem = nullptr) {
  if (!isArchiveBox(path)) return {BoxImage{path, ""}};
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a of the path
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ULL;
  static const char* const kHex = "0123456789ABCDEF";
  std::string var = "VOLARIX_ARCHIVE_";
  // Sixteen hex digits, highest four bits first with leading zeros kept, so a path gives the same
  // variable name in every program.
  for (int shift = 60; shift >= 0; shift -= 4) var += kHex[(hash >> shift) & 15];
  const std::string stamp = archiveStamp(path);
  const char* kept = ::getenv(var.c_str());
  ArchiveImages found;
  // The kept list counts only if its first line is the archive's present stamp; a changed archive
  // or an empty stamp leads to a full listing.
  if (!stamp.empty() && kept && std::string(kept).rfind(stamp + "\n", 0) == 0) {
    std::vector<std::string> others;
    std::string rest = std::string(kept).substr(stamp.size() + 1);
    // Splits the kept names at line ends: "A.TXT\nB.TXT" ends its first name at 5, goes on at 6,
    // and takes the rest as the last name.
    for (size_t at = 0; at < rest.size();) {
      const size_t end = rest.find('\n', at);
      others.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? rest.size() : end + 1;
    }
    found = listArchiveImages(path, others);
  } else {
    found = listArchiveImages(path);
    std::string value = stamp + "\n";
    bool plain = !stamp.empty() && found.problem.empty();
    for (size_t i = 0; i < found.others.size(); ++i) {
      // A name with a line end in it would be read back as two names, so such a list is not kept.
      if (found.others[i].find('\n') != std::string::npos) plain = false;
      value += (i ? "\n" : "") + found.others[i];
    }
    // An incomplete listing or one of 16 KiB or more is not kept either. An older value may then
    // remain in the variable, but a different stamp keeps it from being used.
    if (plain && value.size() < 16 * 1024) ::setenv(var.c_str(), value.c_str(), 1);
  }
  std::vector<BoxImage> images;
  for (const ArchiveMember& m : found.images) images.push_back(BoxImage{path, m.name});
  if (problem) {
    *problem = found.problem;
    if (problem->empty() && images.empty()) *problem = "the archive holds no diskette image";
  }
  return images;
}

}  // namespace

// The tests run in the constructor's order, so "*.lst" is a pattern and not a list file. A name
// that is just ".lst" is no list, as something must precede the ending.
bool isImageBoxSpec(const std::string& path) {
  if (path.find_first_of("*?[") != std::string::npos) return true;
  const std::string l = lower(path);
  if (l.size() > 4 && l.compare(l.size() - 4, 4, ".lst") == 0) return true;
  return isArchiveBox(path);
}

ImageBox::ImageBox(char letter, std::string source) : letter_(letter), source_(std::move(source)) {
  auto take = [this](const std::string& path) {
    for (BoxImage& image : boxImagesOf(path)) images_.push_back(std::move(image));
  };
  const std::string l = lower(source_);
  if (source_.find_first_of("*?[") != std::string::npos) {
    // Zeroed so that globfree has a valid structure to work on even when glob finds nothing.
    glob_t g{};
    if (::glob(source_.c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i)
        if (isImageFile(g.gl_pathv[i])) take(g.gl_pathv[i]);
    ::globfree(&g);
    if (images_.empty()) problem_ = shownHostPath(source_) + ": no diskette image matches";
  } else if (l.size() > 4 && l.compare(l.size() - 4, 4, ".lst") == 0) {
    // A list file: one image a line, relative to the list's folder; blank
    // lines and lines starting with # are passed over.
    std::ifstream in(source_);
    if (!in) {
      problem_ = hostReason(source_, errno);
    } else {
      const std::filesystem::path folder = std::filesystem::path(source_).parent_path();
      std::string line;
      while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
          line.pop_back();
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos || line[a] == '#') continue;
        std::filesystem::path p(line.substr(a));
        if (p.is_relative()) p = folder / p;
        // Resolves "." and ".." in the text alone: in /disks/set.lst the line "a/../b.img" becomes
        // /disks/b.img. One spelling per file also keeps the environment's value comparable
        // between programs.
        take(p.lexically_normal().string());
      }
      if (images_.empty()) problem_ = shownHostPath(source_) + ": the list names no image";
    }
  } else {
    // An archive of images.
    std::string why;
    images_ = boxImagesOf(source_, &why);
    if (images_.empty()) problem_ = shownHostPath(source_) + ": " + why;
  }
  // The diskette a program before this one left in the drive.
  size_t start = 0;
  if (const char* was = ::getenv(environmentName(letter_).c_str())) {
    // The first match wins if the list names an image twice; with no match the box starts at its
    // first image.
    for (size_t i = 0; i < images_.size(); ++i)
      if (environmentValue(images_[i]) == was) {
        start = i;
        break;
      }
  }
  if (!images_.empty()) insert(start);
}

// The index must lie within images_. The new drive is built before the old one is destroyed, and
// the environment is updated on each change so that a program started next finds the same
// diskette.
void ImageBox::insert(size_t index) {
  index_ = index;
  current_ = std::make_unique<DiskFileDrive>(images_[index_].path, images_[index_].member);
  ::setenv(environmentName(letter_).c_str(), environmentValue(images_[index_]).c_str(), 1);
}

void ImageBox::next() {
  if (images_.empty()) return;
  // After the last image comes the first: with three images, index 2 gives 3 % 3 = 0. A box of one
  // image opens it anew.
  insert((index_ + 1) % images_.size());
}

std::string ImageBox::shown() const {
  if (images_.empty()) return "(no image)";
  return images_[index_].shown() + " (" + std::to_string(index_ + 1) + "/" +
         std::to_string(images_.size()) + ")";
}

// current_ is null only when the constructor found no image, so the test here and in the calls
// below stands for an empty box.
int ImageBox::readSector(int dos_version, int sector, uint8_t* buffer) {
  return current_ ? current_->readSector(dos_version, sector, buffer) : kStatusNotReadyBox;
}
bool ImageBox::freeSpace(FreeSpace& out) { return current_ && current_->freeSpace(out); }
bool ImageBox::exists(const std::string& name) { return current_ && current_->exists(name); }
std::optional<std::string> ImageBox::readAll(const std::string& name) {
  if (!current_) return std::nullopt;
  return current_->readAll(name);
}
bool ImageBox::writeAll(const std::string& name, std::string_view bytes) {
  return current_ && current_->writeAll(name, bytes);
}
bool ImageBox::remove(const std::string& name) { return current_ && current_->remove(name); }
bool ImageBox::rename(const std::string& from, const std::string& to) {
  return current_ && current_->rename(from, to);
}
bool ImageBox::replace(const std::string& from, const std::string& to) {
  return current_ && current_->replace(from, to);
}
std::unique_ptr<RandomFile> ImageBox::openRandom(const std::string& name) {
  return current_ ? current_->openRandom(name) : nullptr;
}
// For an empty box this gives the constructor's reason, such as a pattern without a match, whereas
// lastError gives a fixed text.
std::string ImageBox::notReadyReason() {
  return current_ ? current_->notReadyReason() : problem_;
}
std::string ImageBox::lastError() const {
  if (!current_) return "no diskette in the drive";
  return current_->lastError();
}

}  // namespace vx
