#include "fat/undo_note.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "fat/image_changes.h"
#include "ground/held_files.h"
#include "ground/host_io.h"
#include "media/raw_image.h"

namespace vx::fat12_detail {
namespace {

constexpr char kHead[8] = {'V', 'X', 'U', 'N', 'D', 'O', '1', '\n'};
constexpr char kTail[8] = {'V', 'X', 'U', 'N', 'D', 'E', 'N', 'D'};
constexpr size_t kHeader = 8 + 6 * 8;
constexpr size_t kTrailer = 8 + 2 * 8;
// No note of a FAT12 volume comes near this: anything larger is no note.
constexpr off_t kLargestNote = 256LL * 1024 * 1024;

uint64_t checksum(const char* p, size_t n) {  // FNV-1a, 64 bits
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<uint8_t>(p[i]);
    h *= 1099511628211ull;
  }
  return h;
}

void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t get64(const std::string& in, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
  return v;
}

// A folder of the user's own that nobody else can write into, made (with
// its parents) when `make`.
bool ownPrivateFolder(const std::string& path, bool make) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !make) return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      (void)::mkdir(path.substr(0, slash).c_str(), 0700);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (::lstat(path.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EACCES;
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

bool readWhole(int fd, off_t size, std::string& out) {
  out.resize(static_cast<size_t>(size));
  return size == 0 || readFullyAt(fd, 0, reinterpret_cast<uint8_t*>(out.data()), out.size());
}

void syncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int dfd = host::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  host::fsync(dfd);  // some file systems cannot: the change stands anyway
  host::close(dfd);
}

// The old bytes of a complete note put back into the image, where it still
// holds what the change left; the note is removed once they are safe on the
// disk.
void undo(const std::string& note, const std::string& target, const NotedImage& image,
          const std::vector<NotedPiece>& pieces) {
  int fd = host::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // a user who may not write the image leaves the note
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(NotedImage::of(st, image.size) == image)) {
    host::close(fd);
    return;
  }
  if (S_ISBLK(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool gone = false;
  if (mediumSize(fd, st) == image.size && piecesAsNoted(fd, pieces)) {
    gone = putPiecesBack(fd, pieces);
  } else {
    // Changed by someone else since: nothing is written over that. An
    // image file's note no longer fits it; a device may hold another
    // diskette, and the note waits for its own.
    gone = S_ISREG(st.st_mode);
  }
  host::close(fd);
  if (gone && host::unlink(note.c_str()) == 0) syncFolderOf(note);
}

}  // namespace

NotedImage NotedImage::of(const struct stat& st, uint64_t size) {
  NotedImage n;
  n.device = S_ISBLK(st.st_mode);
  if (n.device) {
    n.rdev = st.st_rdev;  // the node's own inode may change from boot to boot
  } else {
    n.dev = st.st_dev;
    n.ino = st.st_ino;
  }
  n.size = size;
  return n;
}

bool planPieces(int fd, uint64_t size, const std::vector<UndoRange>& writes,
                std::vector<NotedPiece>& pieces) {
  pieces.clear();
  std::map<uint64_t, size_t> index;  // piece offset -> place in `pieces`
  for (const UndoRange& w : writes) {
    if (w.bytes.empty()) continue;
    const uint64_t end = w.offset + w.bytes.size();
    for (uint64_t at = w.offset / kPiece * kPiece; at < end; at += kPiece) {
      auto [it, fresh] = index.try_emplace(at, pieces.size());
      if (fresh) {
        std::vector<uint8_t> old(static_cast<size_t>(std::min<uint64_t>(kPiece, size - at)));
        if (!readFullyAt(fd, at, old.data(), old.size())) return false;
        pieces.push_back({at, {std::move(old)}});
      }
      NotedPiece& piece = pieces[it->second];
      std::vector<uint8_t> next = piece.versions.back();
      const uint64_t from = std::max(at, w.offset), to = std::min(at + next.size(), end);
      std::memcpy(next.data() + (from - at), w.bytes.data() + (from - w.offset),
                  static_cast<size_t>(to - from));
      piece.versions.push_back(std::move(next));
    }
  }
  return true;
}

bool piecesAsNoted(int fd, const std::vector<NotedPiece>& pieces) {
  std::vector<uint8_t> now;
  for (const NotedPiece& piece : pieces) {
    now.resize(piece.versions.front().size());
    if (!readFullyAt(fd, piece.offset, now.data(), now.size())) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      bool known = false;
      for (const std::vector<uint8_t>& v : piece.versions) known = known || v[i] == now[i];
      if (!known) return false;
    }
  }
  return true;
}

bool putPiecesBack(int fd, const std::vector<NotedPiece>& pieces) {
  for (const NotedPiece& piece : pieces) {
    const std::vector<uint8_t>& old = piece.versions.front();
    if (!host::writeFully(fd, old.data(), old.size(), static_cast<off_t>(piece.offset)))
      return false;
  }
  return host::fsync(fd) == 0;
}

std::string encodeUndoNote(const NotedImage& image, const std::vector<NotedPiece>& pieces) {
  std::string out(kHead, sizeof kHead);
  put64(out, image.device ? 1 : 0);
  put64(out, image.dev);
  put64(out, image.ino);
  put64(out, image.rdev);
  put64(out, image.size);
  put64(out, pieces.size());
  for (const NotedPiece& piece : pieces) {
    put64(out, piece.offset);
    put64(out, piece.versions.front().size());
    put64(out, piece.versions.size());
    for (const std::vector<uint8_t>& v : piece.versions)
      out.append(reinterpret_cast<const char*>(v.data()), v.size());
  }
  const uint64_t body = out.size(), sum = checksum(out.data(), out.size());
  out.append(kTail, sizeof kTail);
  put64(out, body);
  put64(out, sum);
  return out;
}

bool decodeUndoNote(const std::string& in, NotedImage& image, std::vector<NotedPiece>& pieces) {
  pieces.clear();
  if (in.size() < kHeader + kTrailer || std::memcmp(in.data(), kHead, sizeof kHead) != 0)
    return false;
  const size_t body = in.size() - kTrailer;
  if (std::memcmp(in.data() + body, kTail, sizeof kTail) != 0 || get64(in, body + 8) != body ||
      get64(in, body + 16) != checksum(in.data(), body))
    return false;
  const uint64_t flags = get64(in, 8);
  if (flags > 1) return false;
  image.device = flags == 1;
  image.dev = get64(in, 16);
  image.ino = get64(in, 24);
  image.rdev = get64(in, 32);
  image.size = get64(in, 40);
  const uint64_t count = get64(in, 48);
  size_t at = kHeader;
  for (uint64_t i = 0; i < count; ++i) {
    if (body - at < 24) return false;
    NotedPiece piece;
    piece.offset = get64(in, at);
    const uint64_t length = get64(in, at + 8), versions = get64(in, at + 16);
    at += 24;
    if (length == 0 || length > kPiece || piece.offset > image.size ||
        length > image.size - piece.offset || versions == 0 || versions > (body - at) / length)
      return false;
    for (uint64_t v = 0; v < versions; ++v, at += length)
      piece.versions.emplace_back(in.begin() + static_cast<std::ptrdiff_t>(at),
                                  in.begin() + static_cast<std::ptrdiff_t>(at + length));
    pieces.push_back(std::move(piece));
  }
  return at == body;
}

std::string undoNoteFolder(bool make) {
  std::vector<std::string> candidates;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    candidates.push_back(std::string(state) + "/volarix");
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    candidates.push_back(std::string(home) + "/.local/state/volarix");
  // A home that is not the user's own (a HOME kept through sudo) gives way
  // to the user's home in the password database.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
    candidates.push_back(std::string(pw->pw_dir) + "/.local/state/volarix");
  int error = ENOENT;
  for (const std::string& folder : candidates) {
    if (ownPrivateFolder(folder, make)) return folder;
    error = errno;
  }
  errno = error;
  return "";
}

namespace {

// The name of a note in the user's own folder of notes.
std::string keptNotePath(const struct stat& st, const std::string& own) {
  if (S_ISBLK(st.st_mode))
    return own + "/device-" + std::to_string(major(st.st_rdev)) + "-" +
           std::to_string(minor(st.st_rdev)) + kUndoSuffix;
  return own + "/image-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) +
         kUndoSuffix;
}

// A note settled, if it is one this run may act on.
void settle(const std::string& note, const std::string& target, const struct stat& image_st) {
  struct stat st;
  const int fd = held::takeUnheld(note, st);
  if (fd < 0) return;  // none, a link, or held by a living run
  std::string bytes;
  // Only the user's own note, root's, or the image owner's may change the
  // image: a note planted by anyone else is left where it is.
  const bool trusted = S_ISREG(st.st_mode) &&
                       (st.st_uid == ::geteuid() || st.st_uid == 0 ||
                        st.st_uid == image_st.st_uid);
  if (trusted && st.st_size <= kLargestNote && readWhole(fd, st.st_size, bytes)) {
    NotedImage image;
    std::vector<NotedPiece> pieces;
    if (!decodeUndoNote(bytes, image, pieces)) {
      // Cut off while it was written: the image was not touched yet.
      if (host::unlink(note.c_str()) == 0) syncFolderOf(note);
    } else if (image == NotedImage::of(image_st, image.size) &&
               (image_st.st_mode & S_IFMT) == (image.device ? S_IFBLK : S_IFREG)) {
      undo(note, target, image, pieces);
    }
  }
  ::close(fd);
}

}  // namespace

std::string undoNotePath(const struct stat& st, const std::string& folder,
                         const std::string& base, bool make) {
  if (S_ISREG(st.st_mode) && ::access(folder.c_str(), W_OK) == 0)
    return folder + "/." + base + kUndoSuffix;
  const std::string own = undoNoteFolder(make);
  return own.empty() ? "" : keptNotePath(st, own);
}

void settleUndoNotes(const std::string& image_path) {
  std::string folder, base;
  const std::string target = imageFile(image_path, folder, base);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return;
  if (S_ISREG(st.st_mode)) settle(folder + "/." + base + kUndoSuffix, target, st);
  if (const std::string own = undoNoteFolder(false); !own.empty())
    settle(keptNotePath(st, own), target, st);
}

}  // namespace vx::fat12_detail
