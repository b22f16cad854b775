// A diskette whose sectors are decoded from a file that is not a plain dump
// of them: a member of an archive, a flux or bit-cell capture. The decoded
// sectors lie in a memory file used exactly like a raw image; a sector that
// the decoding could not read is a read error of that sector. Such a medium
// is read-only: a change is refused, with the reason, before anything is
// written. The file is decoded again whenever it changed, and only as far
// as it is needed where the medium can be decoded in part (an archive's
// member: reading a diskette's directory needs its first sectors only).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/medium.h"

namespace vx {

// A diskette's sectors as decoded: in logical order, with the BIOS status
// bits of each one not read (0 where it was; empty when every one was), and
// the geometry its sector IDs showed where the decoding knows it (else 0:
// it comes from the boot sector, as for raw images).
struct DecodedSectors {
  std::vector<uint8_t> bytes;
  std::vector<int> status;
  int heads = 0, sectors_per_track = 0;
};

class DecodedMedium : public Medium {
 public:
  explicit DecodedMedium(std::string path) : Medium(std::move(path)) {}
  ~DecodedMedium() override;

  // The whole diskette, decoded to its end.
  int open(int flags) override;
  // Decoded as far as the sector.
  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  // With the host path: "disks/SET.zip: ...".
  std::string notReadyReason() override;
  bool changesWholeCopy() const override { return false; }
  std::string refusesChanges() override { return readOnlyReason(); }
  // Never opened for a change (open refuses it): nothing can reach the file.
  bool afterChange(bool ok) override;

  // The FAT volume's own first sectors only (boot sector, FATs, root
  // directory) in a memory file of their own, decoded as far as they go:
  // all that the free space and a look into the root directory read.
  int openStart();

  // Why a change is refused, its first words said first, for the narrow
  // fields of the screens: "read-only: disk.scp is a flux capture (SCP)".
  virtual std::string readOnlyReason() const = 0;

 protected:
  // Decodes the diskette the file holds now, whole: its sectors and their
  // status. "" when it was decoded, else why not.
  virtual std::string decode(DecodedSectors& out) = 0;
  // Decodes on until `out` holds at least `length` first bytes, or the
  // whole diskette (`complete`). A medium that decodes only whole keeps
  // this as it is.
  virtual std::string decodeSome(size_t /*length*/, DecodedSectors& out, bool& complete) {
    complete = true;
    return decode(out);
  }

 private:
  // At least `length` first bytes decoded (or all there are), the file
  // decoded afresh when it changed; false with problem_ set when nothing of
  // it can be.
  bool load(size_t length);
  bool fillMemory();

  FileStamp stamp_;
  DecodedSectors sectors_;
  bool complete_ = false;
  size_t memory_bytes_ = static_cast<size_t>(-1);  // what the memory file holds
  int memory_fd_ = -1;
  std::string problem_;
};

// The start of a decoded medium (DecodedMedium::openStart) as a medium of
// its own, for the volume's look at its free space and root directory.
class DecodedStart : public Medium {
 public:
  explicit DecodedStart(std::shared_ptr<DecodedMedium> whole)
      : Medium(whole->path()), whole_(std::move(whole)) {}
  int open(int flags) override;
  int readSector(int dos_version, int sector, uint8_t* buffer) override {
    return whole_->readSector(dos_version, sector, buffer);
  }
  std::string notReadyReason() override { return whole_->notReadyReason(); }
  bool changesWholeCopy() const override { return false; }
  std::string refusesChanges() override { return whole_->readOnlyReason(); }
  bool afterChange(bool ok) override;

 private:
  std::shared_ptr<DecodedMedium> whole_;
};

}  // namespace vx
