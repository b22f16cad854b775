/*
 * Gathers the images once, in the constructor, from a glob pattern or from the lines of a list
 * file, and then keeps exactly one of them open as a DiskFileDrive. The Drive calls are handed on
 * to that drive, and while there is none they answer with a failure or an empty result. Changing
 * the diskette goes through insert, which also writes the image's path to the environment, where
 * the constructor of a later box looks for it. A box that found no image keeps the reason in
 * problem_ and stays empty.
 */
#include "platform/image_box.h"

#include <errno.h>
#include <glob.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vx {
namespace {

constexpr int kStatusNotReadyBox = 128;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// stat follows symbolic links, so a link to an image counts; folders and names that cannot be
// reached do not.
bool isImageFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

// One variable for each drive letter, so that two boxes do not overwrite each other's choice.
std::string environmentName(char letter) { return std::string("VOLARIX_DISK_") + letter; }

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

bool isImageBoxSpec(const std::string& path) {
  if (path.find_first_of("*?[") != std::string::npos) return true;
  const std::string l = lower(path);
  // A bare ".lst" of four characters is no list; something must stand before the ending.
  return l.size() > 4 && l.compare(l.size() - 4, 4, ".lst") == 0;
}

ImageBox::ImageBox(char letter, std::string source) : letter_(letter), source_(std::move(source)) {
  if (source_.find_first_of("*?[") != std::string::npos) {
    // Zeroed so that globfree has a valid structure even when glob fails. Without flags glob sorts
    // the names, which fixes the order of the box.
    glob_t g{};
    if (::glob(source_.c_str(), 0, nullptr, &g) == 0)
      for (size_t i = 0; i < g.gl_pathc; ++i)
        if (isImageFile(g.gl_pathv[i])) images_.push_back(g.gl_pathv[i]);
    ::globfree(&g);
    if (images_.empty()) problem_ = shownHostPath(source_) + ": no diskette image matches";
  } else {
    // A list file: one image a line, relative to the list's folder; blank
    // lines and lines starting with # are passed over.
    std::ifstream in(source_);
    if (!in) {
      problem_ = hostReason(source_, errno);
    } else {
      const std::filesystem::path folder = std::filesystem::path(source_).parent_path();
      std::string line;
      while (std::getline(in, line)) {
        // getline leaves the CR of a CR LF line in place, and it would become part of the file
        // name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
          line.pop_back();
        size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos || line[a] == '#') continue;
        std::filesystem::path p(line.substr(a));
        if (p.is_relative()) p = folder / p;
        // Entries are not looked up on the disk here, so a name with no file behind it still takes
        // its place in the box.
        images_.push_back(p.lexically_normal().string());
      }
      if (images_.empty()) problem_ = shownHostPath(source_) + ": the list names no image";
    }
  }
  // The diskette a program before this one left in the drive.
  size_t start = 0;
  if (const char* was = ::getenv(environmentName(letter_).c_str())) {
    // The whole path must match as text; otherwise the box starts with its first image.
    auto it = std::find(images_.begin(), images_.end(), std::string(was));
    if (it != images_.end()) start = static_cast<size_t>(it - images_.begin());
  }
  if (!images_.empty()) insert(start);
}

// index must be below images_.size(). The new drive is built before the old one is destroyed by
// the assignment.
void ImageBox::insert(size_t index) {
  index_ = index;
  current_ = std::make_unique<DiskFileDrive>(images_[index_]);
  ::setenv(environmentName(letter_).c_str(), images_[index_].c_str(), 1);
}

void ImageBox::next() {
  if (images_.empty()) return;
  // With three images, index 2 gives (2 + 1) % 3 = 0.
  insert((index_ + 1) % images_.size());
}

std::string ImageBox::shown() const {
  if (images_.empty()) return "(no image)";
  return baseName(images_[index_]) + " (" + std::to_string(index_ + 1) + "/" +
         std::to_string(images_.size()) + ")";
}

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
std::string ImageBox::notReadyReason() {
  return current_ ? current_->notReadyReason() : problem_;
}
std::string ImageBox::lastError() const {
  if (!current_) return "no diskette in the drive";
  return current_->lastError();
}

}  // namespace vx
