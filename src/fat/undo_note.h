// The undo note of a change written in place (on a floppy device, or on an
// image file that cannot be replaced by a new copy: hard-linked, larger than
// a diskette, or in a folder that cannot be written). Before the first byte
// of the image is touched, the note holds the old bytes of every piece the
// change will write (and what the writes make of them), with a header
// naming the image and a trailer that marks the note complete; it is synced before the writes and removed once
// they are synced. At the next start a complete note puts the old bytes
// back (the change is undone), and an incomplete one, written while the
// image was not yet touched, is removed. Inside the fat room only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::fat12_detail {

inline constexpr const char* kUndoSuffix = ".vx-undo";

// The image a note belongs to: a regular file by its device and inode, a
// block device by its device number; and its size.
struct NotedImage {
  bool device = false;
  uint64_t dev = 0, ino = 0, rdev = 0, size = 0;
  static NotedImage of(const struct stat& st, uint64_t size);
  bool operator==(const NotedImage&) const = default;
};

// A write of the change: bytes at a place in the image.
struct UndoRange {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// One 512-byte piece of the image that the change touches, as it stands
// before the change (versions[0]: what an undo puts back) and after each of
// the change's writes that touch it, in their order. While the change
// stands, and while it is undone, every byte of the piece holds one of its
// versions' bytes there (a write cut off halfway leaves some of each); a
// piece that holds anything else was changed by someone else since (another
// program, or another diskette in the drive), and the note is then never
// undone over it.
struct NotedPiece {
  uint64_t offset = 0;
  std::vector<std::vector<uint8_t>> versions;
};
inline constexpr size_t kPiece = 512;

// The pieces the writes (in their order) touch, read from the image as it
// is before them; false when the image could not be read.
bool planPieces(int fd, uint64_t size, const std::vector<UndoRange>& writes,
                std::vector<NotedPiece>& pieces);
// True when every byte of every piece holds one of its versions' bytes.
bool piecesAsNoted(int fd, const std::vector<NotedPiece>& pieces);
// Every piece's first version written back and synced; false (errno set)
// when the host refused.
bool putPiecesBack(int fd, const std::vector<NotedPiece>& pieces);

std::string encodeUndoNote(const NotedImage& image, const std::vector<NotedPiece>& pieces);
// False when the bytes are not a complete note (cut short, torn, damaged).
bool decodeUndoNote(const std::string& bytes, NotedImage& image, std::vector<NotedPiece>& pieces);

// The folder of the notes that cannot lie beside their image (a block
// device's, or an image's in a folder that cannot be written): the user's
// own $XDG_STATE_HOME/volarix (else ~/.local/state/volarix), 0700, never a
// folder another user can write into, so that nobody can plant a note that
// writes bytes onto the device. Made when `make`; "" with errno when there
// is no such folder (or it is not the user's own).
std::string undoNoteFolder(bool make);

// Where the note of the image (its real path: folder and base name, and its
// stat) goes. "" with errno set where no safe place can be had.
std::string undoNotePath(const struct stat& st, const std::string& folder,
                         const std::string& base, bool make);

// At a start: the notes a run that was cut off left for the image at
// `image_path` are settled (the image's old bytes put back, incomplete notes
// removed). A note held by a living run, one that is not a regular file of
// the user, of root or of the image's owner, or one that names another image
// is left as it is. Where the image no longer holds what the change left
// (NotedPiece), nothing is written into it: the note of an image file that
// another program has changed since is removed, and a device's stays for
// the diskette it belongs to.
void settleUndoNotes(const std::string& image_path);

}  // namespace vx::fat12_detail
