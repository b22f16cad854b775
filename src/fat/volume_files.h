// The files of a volume, as every drive of the machine gives them: a FAT12
// volume on a diskette's medium (fat12_image.h) or a host folder. Files are
// named by checked upper-case 8.3 names; every operation that can fail says
// so, and lastError tells why.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/files.h"

namespace vx {

// The free-space query's answer.
struct FreeSpace {
  int bytes_per_sector = 0;
  int sectors_per_cluster = 0;
  int free_clusters = 0;
  int total_clusters = 0;
};

class VolumeFiles {
 public:
  virtual ~VolumeFiles() = default;
  // Logical sector as the DOS version numbers it; 0 or BIOS status bits.
  virtual int readSector(int dos_version, int sector, uint8_t* buffer) = 0;
  virtual bool freeSpace(FreeSpace& out) = 0;
  // Files, by checked upper-case 8.3 names.
  virtual bool exists(const std::string& name) = 0;
  virtual std::optional<std::string> readAll(const std::string& name) = 0;
  virtual bool writeAll(const std::string& name, std::string_view bytes) = 0;
  // The same file written in pieces, taking its place only at the end; a
  // volume that writes only whole files keeps the pieces until then.
  virtual std::unique_ptr<PieceWriter> writeInPieces(const std::string& name) {
    return std::make_unique<WholeFileWriter>(
        [this, name](std::string_view bytes) { return writeAll(name, bytes); });
  }
  virtual bool remove(const std::string& name) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Puts file `from` in the place of file `to` in one step: a break leaves
  // the old `to` or the new one. A volume that cannot do so refuses.
  virtual bool replace(const std::string&, const std::string&) {
    return fail("cannot replace a file on this drive");
  }
  virtual std::unique_ptr<RandomFile> openRandom(const std::string& name) = 0;
  // Several files written as one change, all of them or none even across a
  // break: only where the volume makes a change in one step (a FAT volume
  // whose image is put in place as one new copy, or a container). Whether
  // it can is told beforehand; where it cannot, nothing is written.
  using NamedBytes = std::vector<std::pair<std::string, std::string_view>>;
  virtual bool writesTogether() { return false; }
  virtual bool writeTogether(const NamedBytes&) {
    return fail("files cannot be written together on this drive");
  }
  virtual std::optional<std::string> hostPath(const std::string& name) = 0;
  // Why the drive answers "not ready" now, as the host sees it, with the
  // host path ("disks/GAMES.IMG: No such file or directory"); "" when the
  // drive is ready or there is nothing more to say.
  virtual std::string notReadyReason() { return ""; }
  // The host file that holds the lock of file `name` of this drive; ""
  // when the drive can hold none.
  virtual std::string lockFile(const std::string& /*name*/) { return ""; }
  // Why a file of this name could not be written now ("access denied",
  // "a folder has that name"), without making or changing anything; ""
  // when nothing stands in the way that can be seen before writing.
  virtual std::string cannotWrite(const std::string& /*name*/) { return ""; }

  // Why the most recent operation failed, without a file name ("No space
  // left on device", "disk full", "access denied"); empty when it did not.
  virtual std::string lastError() const { return reason_; }

 protected:
  // Records the reason; gives false for the caller to return.
  bool fail(const std::string& reason) {
    reason_ = reason;
    return false;
  }
  bool failErrno(int error);  // the host's text for errno
  void clearError() { reason_.clear(); }
  std::string reason_;
};

}  // namespace vx
