// A diskette image file (160K, 180K, 320K, 360K and other FAT12 sizes) or a
// raw floppy device, read sector by sector and used as a FAT12 file system.
// The image is opened afresh for every operation, so a diskette (or image
// file) swapped between two operations is seen at once, and nothing is kept
// open between them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/drives.h"

namespace vx {

namespace fat12_detail {
class Fd;
struct Volume;
}  // namespace fat12_detail

// BIOS status bits of a failed read.
constexpr int kStatusNotReady = 128;
constexpr int kStatusBadCrc = 16;
constexpr int kStatusSectorNotFound = 4;

// Physical layout of a diskette: sectors per track and sides.
struct DiskGeometry {
  int sectors_per_track = 9;
  int heads = 2;
};

// Where logical sector n lies (byte offset in the image), as the DOS version
// numbers sectors. Version 2 and later: track by track, sector n at 512 * n.
// Version 1 knew tracks of 8 sectors only and numbered all of side 0 first,
// side 1 from sector 320 on. Nothing when the sector cannot exist.
std::optional<uint64_t> sectorOffset(int dos_version, int sector, const DiskGeometry& geometry);

// The geometry from the boot sector when it is sane, else from the media
// byte (first byte of sector 1), else from the image size.
DiskGeometry detectGeometry(const uint8_t* boot_sector, int media_byte, uint64_t image_size);

// New copies of the image that a run cut off before it put them in place
// (".NAME.vx-new-XXXXXX" beside the image file) are removed.
void removeStaleImageCopies(const std::string& image_path);

class Fat12Image : public Drive {
 public:
  explicit Fat12Image(std::string path) : path_(std::move(path)) {}

  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  bool freeSpace(FreeSpace& out) override;
  bool exists(const std::string& name) override;
  std::optional<std::string> readAll(const std::string& name) override;
  bool writeAll(const std::string& name, std::string_view bytes) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool replace(const std::string& from, const std::string& to) override;
  std::unique_ptr<RandomFile> openRandom(const std::string& name) override;
  std::optional<std::string> hostPath(const std::string&) override { return std::nullopt; }
  std::string notReadyReason() override;
  std::string cannotWrite(const std::string& name) override;
  std::string lockFile(const std::string&) override { return imageLockFile(path_); }

  const std::string& path() const { return path_; }

  // A read of one sector split in two: the image opened as every read opens
  // it (-1 with the reason recorded; `st` tells what it is), then the sector
  // read through that descriptor, which the caller closes.
  int openForRead(struct stat& st);
  int readSectorFrom(int fd, const struct stat& st, int dos_version, int sector,
                     uint8_t* buffer);

 protected:
  // The image opened without blocking, refused unless it is a regular file
  // or a block device; -1 with the reason recorded. The caller closes it. A
  // container drive gives its sectors decoded instead.
  virtual int openImage(int flags);
  // The same open of the image file itself, with what fstat said of it.
  int openImageFile(int flags, struct stat& st);
  // Whether a change of an image file is made as a whole new copy put in
  // its place (a container writes its own new copy of itself instead).
  virtual bool changesWholeCopy() const { return true; }

 private:
  // Opened and its volume loaded (for writing: only a whole volume).
  bool open(int flags, fat12_detail::Volume& v, fat12_detail::Fd& fd);
  std::string path_;
};

}  // namespace vx
