// Diskette images kept in the container files of the archives (ImageDisk
// .IMD, TeleDisk .TD0, CopyQM .CQM, CPCEMU .DSK, LDBS, QRST...), read and
// written through libdsk, which runs in a child process so that a damaged
// container can never take the program down with it. The container's sectors are
// decoded into memory and used exactly like a raw image; a change is written
// into a copy of the container, which then replaces the file, so that a
// failure leaves the container as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/libdsk_child.h"
#include "media/medium.h"

namespace vx {

// The copies ".NAME.vx-*" beside the container `container` that a run
// killed while it used them left behind; those in use by a run are held and
// stay.
void removeStaleContainerCopies(const std::string& container);

// True when the first bytes of a file are those of a container libdsk reads,
// not of a raw sector dump.
bool looksLikeContainer(const uint8_t* head, size_t length);

class ContainerImage : public Medium {
 public:
  explicit ContainerImage(std::string path);
  ~ContainerImage() override;

  int open(int flags) override;
  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  std::string notReadyReason() override { return problem(); }
  bool changesWholeCopy() const override { return false; }
  // A change made in the memory file is written into the container.
  bool afterChange(bool ok) override;

  // Why the container cannot be used ("" when it can): libdsk's reason,
  // with the container's path.
  std::string problem();

 private:
  // Decodes the container when it changed since the last time; false (and
  // problem_ set) when libdsk cannot read it.
  bool load();
  // Writes the sectors that differ between the decoded image and the memory
  // file into the container; false when any step failed (nothing changed).
  bool commit();
  // Puts the decoded bytes back into the memory file.
  bool resetMemory();

  FileStamp stamp_;
  std::vector<uint8_t> sectors_;   // the decoded disk, logical sector order
  std::vector<int> status_;        // BIOS status by sector (0 when it was read)
  std::string driver_;             // the libdsk driver that opened it
  int memory_fd_ = -1;
  std::string problem_;
};

}  // namespace vx
