// How a diskette's sectors are had: a raw image file or a floppy device
// (raw_image.h), or the sectors decoded from a container of the archives
// (container_image.h). Every medium gives its sectors in logical order as
// one file descriptor, so the FAT volume above reads and changes them alike
// on every medium; the medium says how a change reaches it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "media/disk_geometry.h"
#include "media/sector_status.h"

namespace vx {

// Which file, of what size and time, a medium decoded last: told apart from
// the file there now, a diskette swapped between two operations is seen.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  long long mtime_ns = -1;
  static FileStamp of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  }
  bool operator==(const FileStamp&) const = default;
};

class Medium {
 public:
  explicit Medium(std::string path) : path_(std::move(path)) {}
  virtual ~Medium() = default;
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  // The host file or device the diskette is had from.
  const std::string& path() const { return path_; }

  // The diskette's bytes in logical sector order, opened for reading
  // (O_RDONLY) or for a change (O_RDWR): the image or device itself, or a
  // memory file of the decoded sectors. -1 with reason() set; the caller
  // closes it.
  virtual int open(int flags) = 0;
  // One logical sector as the DOS version numbers it: 0, or the BIOS status
  // bits of a failed read (sector_status.h).
  virtual int readSector(int dos_version, int sector, uint8_t* buffer) = 0;
  // Why the diskette cannot be read now, with the host path; "" when it can.
  virtual std::string notReadyReason() = 0;

  // Whether a change made through open() is put in place as a whole new
  // copy of the image file (the FAT volume makes that copy); false where
  // the medium carries the change itself (afterChange).
  virtual bool changesWholeCopy() const { return true; }
  // Why this medium takes no change at all ("" when it takes them), found
  // before anything is written.
  virtual std::string refusesChanges() { return ""; }
  // After a change made through open(): carried to the medium when `ok`,
  // else whatever it left is dropped. False (with reason()) when the change
  // could not be carried; the medium is then as it was.
  virtual bool afterChange(bool ok) { return ok; }

  // Why the latest operation failed, without the path.
  const std::string& reason() const { return reason_; }

 protected:
  bool fail(std::string why) {
    reason_ = std::move(why);
    return false;
  }
  void clearReason() { reason_.clear(); }

 private:
  std::string path_;
  std::string reason_;
};

}  // namespace vx
