// A diskette whose sectors are decoded from a file that is not a plain dump
// of them: a member of an archive, a flux or bit-cell capture. The decoded
// sectors lie in a memory file used exactly like a raw image; a sector that
// the decoding could not read is a read error of that sector. Such a medium
// is read-only: a change is refused, with the reason, before anything is
// written. The file is decoded again whenever it changed.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

  int open(int flags) override;
  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  // With the host path: "disks/SET.zip: ...".
  std::string notReadyReason() override;
  bool changesWholeCopy() const override { return false; }
  std::string refusesChanges() override { return readOnlyReason(); }
  // Never opened for a change (open refuses it): nothing can reach the file.
  bool afterChange(bool ok) override;

  // Why a change is refused, its first words said first, for the narrow
  // fields of the screens: "read-only: disk.scp is a flux capture (SCP)".
  virtual std::string readOnlyReason() const = 0;

 protected:
  // The diskette the file holds now: its sectors in logical order and, per
  // 512-byte sector, 0 or the BIOS status bits of its failed read (empty:
  // every sector read). "" when it was decoded, else why not.
  virtual std::string decode(DecodedSectors& out) = 0;
  // Forgets the decoded diskette: decoded again at the next operation.
  void forget() { stamp_ = Stamp{}; }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long long mtime_ns = -1;
    bool operator==(const Stamp&) const = default;
  };
  // Decoded when the file changed since the last time; false with
  // problem_ set when it cannot be.
  bool load();
  bool fillMemory();

  Stamp stamp_;
  DecodedSectors sectors_;
  int memory_fd_ = -1;
  std::string problem_;
};

}  // namespace vx
