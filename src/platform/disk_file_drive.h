// A drive mapped to a file or device that holds one diskette: a raw image
// (or a floppy device, read like one), a container of the archives, a flux
// or bit-cell capture, or a diskette image inside an archive. Which one is
// decided by the file's first bytes at every operation, so an image
// replaced by another between two operations is read as what it is. A
// capture and an archive's member are read-only: a change is refused, with
// the reason, before anything is written.
#pragma once

#include <memory>
#include <string>

#include "fat/fat12_image.h"
#include "media/archive_member_image.h"
#include "media/capture_image.h"
#include "media/container_image.h"
#include "media/raw_image.h"
#include "platform/drives.h"

namespace vx {

class DiskFileDrive : public Drive {
 public:
  // Copies of the image left by a run that was cut off are removed. With a
  // `member`, an archive in the file is read at that member (else at its
  // first diskette image).
  explicit DiskFileDrive(const std::string& path, const std::string& member = "")
      : raw_medium_(std::make_shared<RawImage>(path)),
        container_medium_(std::make_shared<ContainerImage>(path)),
        raw_(raw_medium_),
        container_(container_medium_),
        capture_(std::make_shared<CaptureImage>(path)),
        member_medium_(std::make_shared<ArchiveMemberImage>(path, member)),
        member_(member_medium_),
        member_start_(std::make_shared<DecodedStart>(member_medium_)) {
    removeStaleImageCopies(path);
    removeStaleContainerCopies(path);
  }

  int readSector(int dos_version, int sector, uint8_t* buffer) override;
  // Both need no more of a diskette than its first sectors.
  bool freeSpace(FreeSpace& out) override { return pickStart().freeSpace(out); }
  bool exists(const std::string& name) override { return pickStart().exists(name); }
  std::optional<std::string> readAll(const std::string& name) override {
    return pick().readAll(name);
  }
  bool writeAll(const std::string& name, std::string_view bytes) override {
    return pick().writeAll(name, bytes);
  }
  bool remove(const std::string& name) override { return pick().remove(name); }
  bool rename(const std::string& from, const std::string& to) override {
    return pick().rename(from, to);
  }
  bool replace(const std::string& from, const std::string& to) override {
    return pick().replace(from, to);
  }
  std::unique_ptr<RandomFile> openRandom(const std::string& name) override {
    return pick().openRandom(name);
  }
  bool writesTogether() override { return pick().writesTogether(); }
  bool writeTogether(const NamedBytes& files) override { return pick().writeTogether(files); }
  std::optional<std::string> hostPath(const std::string&) override { return std::nullopt; }
  std::string notReadyReason() override { return pick().notReadyReason(); }
  std::string cannotWrite(const std::string& name) override { return pick().cannotWrite(name); }
  std::string lockFile(const std::string&) override { return imageLockFile(path()); }
  std::string lastError() const override { return last_->lastError(); }

  const std::string& path() const { return raw_.path(); }
  // What the file is just now, by its first bytes.
  enum class Holds { kRaw, kContainer, kCapture, kArchive };
  Holds holds();
  // True when the file is a container (read through libdsk) just now.
  bool isContainer() { return holds() == Holds::kContainer; }
  // Why the container cannot be used ("" when it can).
  std::string containerProblem() { return container_medium_->problem(); }

 private:
  Drive& pick();
  // The same, where an archive's member is read only as far as its FAT
  // volume's own sectors.
  Drive& pickStart();
  Fat12Image& volumeFor(Holds what);
  std::shared_ptr<RawImage> raw_medium_;
  std::shared_ptr<ContainerImage> container_medium_;
  Fat12Image raw_;        // the FAT volume of a raw image or device
  Fat12Image container_;  // the FAT volume of the container's sectors
  Fat12Image capture_;    // of a capture's decoded sectors
  std::shared_ptr<ArchiveMemberImage> member_medium_;
  Fat12Image member_;        // of an archive member's
  Fat12Image member_start_;  // of the first sectors of the member
  Drive* last_ = &raw_;  // the one the latest operation went to
};

}  // namespace vx
