// A box of diskette images for one drive, as emulators have it: volarix.cfg
// names several images for the drive ("A: = disks/*.img", a list file
// "A: = disks/games.lst" naming one image a line, or an archive of images
// "A: = SET.zip"), the drive holds one of them at a time, and a key puts
// the next one in. An archive among the files of a pattern or a list gives
// its diskette images, in the order of their names. Which image is in the
// drive is kept in the environment, so a program started in this one's
// place (a hand-over) finds the same diskette in the drive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/disk_file_drive.h"

namespace vx {

// True when a drive's path names a box: a pattern with * ? or [, a list
// file (a name ending in .lst), or an archive that holds files of its own
// (zip, 7z, tar and its compressions; a bare gzip or xz of one image is
// that image).
bool isImageBoxSpec(const std::string& path);

// One image of a box: a file, or a member of an archive.
struct BoxImage {
  std::string path;
  std::string member;  // "" for a file of its own
  bool operator==(const BoxImage&) const = default;
  // "GAMES.IMG", "SET.zip:DISK1.IMG".
  std::string shown() const;
};

// The images a file gives a box or `volarix add`: the file itself, or the
// diskette images of an archive in the order of their names. `passed_over`
// gets the archive's members that are no diskette images, `problem` why the
// archive could not be read whole (or holds no image).
std::vector<BoxImage> imagesOfFile(const std::string& path,
                                   std::vector<std::string>* passed_over = nullptr,
                                   std::string* problem = nullptr);

class ImageBox : public Drive {
 public:
  ImageBox(char letter, std::string source);

  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  bool freeSpace(FreeSpace& out) override;
  bool exists(const std::string& name) override;
  std::optional<std::string> readAll(const std::string& name) override;
  bool writeAll(const std::string& name, std::string_view bytes) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool replace(const std::string& from, const std::string& to) override;
  std::unique_ptr<RandomFile> openRandom(const std::string& name) override;
  bool writesTogether() override { return current_ && current_->writesTogether(); }
  bool writeTogether(const NamedBytes& files) override {
    return current_ ? current_->writeTogether(files) : fail(notReadyReason());
  }
  std::optional<std::string> hostPath(const std::string&) override { return std::nullopt; }
  std::string notReadyReason() override;
  std::string lastError() const override;
  std::string lockFile(const std::string& name) override {
    return current_ ? current_->lockFile(name) : "";
  }
  std::string cannotWrite(const std::string& name) override {
    return current_ ? current_->cannotWrite(name) : notReadyReason();
  }

  // Puts the next image in (after the last, the first again).
  void next();
  const std::vector<BoxImage>& images() const { return images_; }
  size_t position() const { return index_; }  // 0-based
  // "GAMES3.IMG (3/20)", or why the box is empty.
  std::string shown() const;
  // Why the box has no image ("" when it has some).
  const std::string& problem() const { return problem_; }

 private:
  void insert(size_t index);
  char letter_;
  std::string source_;
  std::vector<BoxImage> images_;
  size_t index_ = 0;
  std::unique_ptr<DiskFileDrive> current_;
  std::string problem_;
};

}  // namespace vx
