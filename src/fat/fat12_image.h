// The FAT12 volume of a diskette on any medium (media/medium.h): its files
// read, written, removed and renamed. The medium is opened afresh for every
// operation, so a diskette swapped between two operations is seen at once.
// A change of an image file is made as a whole new copy put in its place; a
// medium that carries its own changes (a container) takes them after.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fat/volume_files.h"
#include "media/medium.h"

namespace vx {

namespace fat12_detail {
class Changes;
class Fd;
struct Volume;
}  // namespace fat12_detail

// At a start, what a run cut off left of a change of the image is settled:
// new copies it had not put in place (".NAME.vx-new-XXXXXX" beside the
// image file) are removed, and the old bytes of a change it had begun to
// write in place are put back from its undo note. What a living run holds
// is left alone.
void removeStaleImageCopies(const std::string& image_path);

class Fat12Image : public VolumeFiles {
 public:
  explicit Fat12Image(std::shared_ptr<Medium> medium) : medium_(std::move(medium)) {}
  // On a raw image file or floppy device.
  explicit Fat12Image(std::string path);

  int readSector(int dos_version, int sector, uint8_t* buffer) override {
    return medium_->readSector(dos_version, sector, buffer);
  }
  bool freeSpace(FreeSpace& out) override;
  bool exists(const std::string& name) override;
  std::optional<std::string> readAll(const std::string& name) override;
  bool writeAll(const std::string& name, std::string_view bytes) override;
  bool remove(const std::string& name) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool replace(const std::string& from, const std::string& to) override;
  std::unique_ptr<RandomFile> openRandom(const std::string& name) override;
  bool writesTogether() override;
  bool writeTogether(const NamedBytes& files) override;
  std::optional<std::string> hostPath(const std::string&) override { return std::nullopt; }
  std::string notReadyReason() override { return medium_->notReadyReason(); }
  std::string cannotWrite(const std::string& name) override;

  const std::string& path() const { return medium_->path(); }
  Medium& medium() { return *medium_; }

 private:
  // Opened and its volume loaded (for writing: only a whole volume, on a
  // medium that takes changes).
  bool open(int flags, fat12_detail::Volume& v, fat12_detail::Fd& fd);
  // The changes themselves, on the volume as the medium gives it.
  bool writeAllOn(const std::string& name, std::string_view bytes);
  bool writeTogetherOn(const NamedBytes& files);
  // One file written into the volume in memory and through `out`, which
  // the caller finishes.
  bool writeFileInto(fat12_detail::Volume& v, fat12_detail::Changes& out, const std::string& name,
                     std::string_view bytes);
  bool removeOn(const std::string& name);
  bool renameOn(const std::string& from, const std::string& to);
  bool replaceOn(const std::string& from, const std::string& to);
  // The end of a change: the medium takes it (or drops what a failed one
  // left); the result of the whole change.
  bool finishChange(bool ok);
  std::shared_ptr<Medium> medium_;
};

}  // namespace vx
