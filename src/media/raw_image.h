// A diskette image file (a raw dump of its sectors: 160K, 180K, 320K, 360K
// and the later FAT12 sizes) or a raw floppy device read like one. The file
// is opened afresh for every operation, so a diskette (or image file)
// swapped between two operations is seen at once, and nothing is kept open.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/medium.h"

namespace vx {

// The size of an image file or a device, from what fstat said of it (a
// block device reports its size through lseek).
uint64_t mediumSize(int fd, const struct stat& st);
uint64_t mediumSize(int fd);
// Every one of `length` bytes at offset, going on after short reads; false
// when the file ends first or the host refused.
bool readFullyAt(int fd, uint64_t offset, uint8_t* buffer, size_t length);
// Every byte written, at the descriptor's position or at an offset, going on
// after short writes; false when the host refused. For the bytes a medium
// keeps of its own (a memory file of decoded sectors, a child's answer, a
// private copy), which are no change of the user's files.
bool writeAllTo(int fd, const uint8_t* bytes, size_t length);
bool writeAllAt(int fd, const uint8_t* bytes, size_t length, off_t offset);

class RawImage : public Medium {
 public:
  explicit RawImage(std::string path) : Medium(std::move(path)) {}

  int open(int flags) override;
  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  std::string notReadyReason() override;

  // A read of one sector split in two: the image opened as every read opens
  // it (-1 with the reason recorded; `st` tells what it is), then the sector
  // read through that descriptor, which the caller closes.
  int openForRead(struct stat& st) { return openFile(O_RDONLY, st); }
  static int readSectorFrom(int fd, const struct stat& st, int dos_version, int sector,
                            uint8_t* buffer);

 private:
  // Opened without blocking, refused unless it is a regular file or a block
  // device.
  int openFile(int flags, struct stat& st);
};

}  // namespace vx
