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

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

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
  if (!isArchiveFile(path)) return false;
  bool bare = false;
  ArchiveFile archive(path);
  return archive.probe(bare).empty() && !bare;
}

}  // namespace

std::string BoxImage::shown() const {
  return member.empty() ? baseName(path) : baseName(path) + ":" + member;
}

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

bool isImageBoxSpec(const std::string& path) {
  if (path.find_first_of("*?[") != std::string::npos) return true;
  const std::string l = lower(path);
  if (l.size() > 4 && l.compare(l.size() - 4, 4, ".lst") == 0) return true;
  return isArchiveBox(path);
}

ImageBox::ImageBox(char letter, std::string source) : letter_(letter), source_(std::move(source)) {
  auto take = [this](const std::string& path) {
    for (BoxImage& image : imagesOfFile(path)) images_.push_back(std::move(image));
  };
  const std::string l = lower(source_);
  if (source_.find_first_of("*?[") != std::string::npos) {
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
        take(p.lexically_normal().string());
      }
      if (images_.empty()) problem_ = shownHostPath(source_) + ": the list names no image";
    }
  } else {
    // An archive of images.
    std::string why;
    images_ = imagesOfFile(source_, nullptr, &why);
    if (images_.empty()) problem_ = shownHostPath(source_) + ": " + why;
  }
  // The diskette a program before this one left in the drive.
  size_t start = 0;
  if (const char* was = ::getenv(environmentName(letter_).c_str())) {
    for (size_t i = 0; i < images_.size(); ++i)
      if (environmentValue(images_[i]) == was) {
        start = i;
        break;
      }
  }
  if (!images_.empty()) insert(start);
}

void ImageBox::insert(size_t index) {
  index_ = index;
  current_ = std::make_unique<DiskFileDrive>(images_[index_].path, images_[index_].member);
  ::setenv(environmentName(letter_).c_str(), environmentValue(images_[index_]).c_str(), 1);
}

void ImageBox::next() {
  if (images_.empty()) return;
  insert((index_ + 1) % images_.size());
}

std::string ImageBox::shown() const {
  if (images_.empty()) return "(no image)";
  return images_[index_].shown() + " (" + std::to_string(index_ + 1) + "/" +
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
