// Where the changes of one operation on a FAT12 volume go: a whole new copy
// of an image file put in its place, or writes in place on a device (or an
// image that cannot be replaced so). Inside the fat room only.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fat/fat12_volume.h"
#include "fat/undo_note.h"

namespace vx::fat12_detail {

// The image file itself (a link followed to the file it names), its folder
// and its name in the folder.
std::string imageFile(const std::string& path, std::string& folder, std::string& base);

inline constexpr const char* kCopySuffix = ".vx-new-";

// Where the changes of one operation go. An image file (2.88 MB at most)
// is changed as a whole new copy: the changes are made to the image in
// memory, and the new copy is written beside the old file, made safe on
// the disk and renamed over it, so that a break at any moment leaves the
// old image or the new one, each sound. A floppy device (and an image that
// cannot be replaced so: hard-linked, larger, or in a folder that cannot
// be written) takes the writes in place behind an undo note (undo_note.h):
// the writes are kept until finish(), which first makes the note of the
// old bytes safe, then writes them, syncs the image and removes the note,
// so that the next start puts the old image back after a break. A medium
// that carries its changes itself (a container's memory file) takes them
// as they come.
class Changes {
 public:
  // `medium_is_file`: the descriptor is the image file or device itself.
  Changes(Fd& fd, const std::string& path, bool medium_is_file);

  // Whether changes to the image open as fd would go into a whole new copy:
  // a regular file of one link, no larger than a diskette, in a folder that
  // can be written.
  static bool copiesWhole(int fd, const std::string& path);

  bool write(uint64_t offset, const uint8_t* bytes, size_t length);
  // The writes so far on the disk before the next ones (taken by the
  // medium as they come only: a new copy, and writes behind a note, go to
  // the disk whole in finish()).
  bool sync() { return kind_ != Kind::Direct || host::fsync(fd_.get()) == 0 || errno == EINVAL; }

  // Ends the operation: the new copy takes the old image's place, or the
  // writes in place are made safe. False with errno set; the image is then
  // as it was (or, where even putting it back failed, the note left for the
  // next start does that).
  bool finish();
  // The image as it stood before the changes (read only).
  int source() const { return fd_.get(); }
  // True when the changes go into a whole new copy of the image.
  bool whole() const { return kind_ == Kind::WholeCopy; }

  static constexpr off_t kLargestImage = 2949120;  // a 2.88 MB diskette

 private:
  enum class Kind { Direct, WholeCopy, InPlace };
  bool readAt(uint64_t offset, uint8_t* buffer, size_t length);
  bool finishCopy();
  bool finishInPlace();
  // The old bytes written back after a failure in place; the note goes
  // when they are safe.
  void putBack(const std::vector<NotedPiece>& pieces);
  Fd& fd_;
  Kind kind_ = Kind::Direct;
  std::vector<uint8_t> image_;
  std::vector<UndoRange> pending_;  // in place: the writes, in their order
  struct stat st_ {};
  uint64_t size_ = 0;
  int stat_error_ = 0;
  std::string target_, folder_, base_, note_;
  mode_t mode_ = 0644;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};


bool writeFats(Changes& out, const Volume& v);
bool writeRoot(Changes& out, const Volume& v);

}  // namespace vx::fat12_detail
