#include "fat/image_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "fat/fat12_image.h"
#include "fat/undo_note.h"
#include "ground/held_files.h"
#include "media/raw_image.h"

namespace vx {

namespace fat12_detail {

std::string imageFile(const std::string& path, std::string& folder, std::string& base) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const size_t slash = target.rfind('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  base = slash == std::string::npos ? target : target.substr(slash + 1);
  return target;
}


bool Changes::copiesWhole(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size > kLargestImage)
    return false;
  std::string folder, base;
  imageFile(path, folder, base);
  return ::access(folder.c_str(), W_OK) == 0;
}

Changes::Changes(Fd& fd, const std::string& path, bool medium_is_file) : fd_(fd) {
  if (!medium_is_file) return;
  kind_ = Kind::InPlace;
  target_ = imageFile(path, folder_, base_);
  if (::fstat(fd.get(), &st_) != 0) {
    stat_error_ = errno;
    return;
  }
  size_ = mediumSize(fd.get(), st_);
  if (!copiesWhole(fd.get(), path)) return;
  image_.resize(static_cast<size_t>(st_.st_size));
  if (!readAt(0, image_.data(), image_.size())) {
    image_.clear();
    return;
  }
  mode_ = st_.st_mode & 07777;
  uid_ = st_.st_uid;
  gid_ = st_.st_gid;
  kind_ = Kind::WholeCopy;
}

bool Changes::write(uint64_t offset, const uint8_t* bytes, size_t length) {
  if (kind_ == Kind::Direct)
    return host::writeFully(fd_.get(), bytes, length, static_cast<off_t>(offset));
  // Inside the image only: a change never makes it larger.
  if (offset > size_ || length > size_ - offset) {
    errno = ENOSPC;
    return false;
  }
  if (kind_ == Kind::WholeCopy)
    std::memcpy(image_.data() + offset, bytes, length);
  else
    pending_.push_back({offset, std::vector<uint8_t>(bytes, bytes + length)});
  return true;
}

bool Changes::finish() {
  switch (kind_) {
    case Kind::WholeCopy: return finishCopy();
    case Kind::InPlace: return finishInPlace();
    case Kind::Direct: break;
  }
  return sync() && fd_.close();
}

bool Changes::finishCopy() {
  fd_.close();  // only read from
  std::string temp;
  int tfd = -1;
  // Held from the moment it is made until it has its place (or is gone),
  // so that another run's start-up cleaning leaves it alone; a cleaning
  // that took it in the moment before it was held took it away, and
  // another is made.
  for (int attempt = 0; tfd < 0 && attempt < 3; ++attempt) {
    temp = folder_ + "/." + base_ + kCopySuffix + "XXXXXX";
    tfd = host::mkstemp(temp.data());
    if (tfd < 0) return false;
    if (!held::holdMade(tfd, temp)) {
      host::close(tfd);
      tfd = -1;
    }
  }
  if (tfd < 0) {
    errno = EBUSY;
    return false;
  }
  int error = 0;
  if (::fchmod(tfd, mode_) != 0 ||
      !host::writeFully(tfd, image_.data(), image_.size(), 0) || host::fsync(tfd) != 0)
    error = errno;
  if (error == 0 && (::fchown(tfd, uid_, gid_) != 0)) {
    // Only root may give the copy another owner; the owner's own copy
    // keeps its owner anyway.
  }
  // Renamed while it is still held; the bytes are safe on the disk by now,
  // so a close that fails after the rename loses nothing.
  if (error == 0 && host::rename(temp.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) host::unlink(temp.c_str());
  host::close(tfd);
  if (error != 0) {
    errno = error;
    return false;
  }
  int dfd = host::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    host::fsync(dfd);  // some file systems cannot: the rename stands anyway
    host::close(dfd);
  }
  return true;
}

namespace {

void syncFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  int dfd = host::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  host::fsync(dfd);  // some file systems cannot: the note stands anyway
  host::close(dfd);
}

}  // namespace

bool Changes::finishInPlace() {
  if (stat_error_ != 0) {
    errno = stat_error_;
    return false;
  }
  if (pending_.empty()) return fd_.close();
  // The old bytes of every piece written, read before anything is written.
  std::vector<NotedPiece> pieces;
  if (!planPieces(fd_.get(), size_, pending_, pieces)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  note_ = undoNotePath(st_, folder_, base_, true);
  if (note_.empty()) return false;
  const std::string note = encodeUndoNote(NotedImage::of(st_, size_), pieces);

  // The note, made by this run alone (never a link or a file found there),
  // held until it is removed, complete and safe on the disk before the
  // image is touched.
  int nfd = -1;
  for (int attempt = 0; nfd < 0 && attempt < 3; ++attempt) {
    nfd = host::open(note_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (nfd < 0) {
      // A note already there is another run's change, unfinished.
      if (errno == EEXIST) errno = EBUSY;
      return false;
    }
    if (!held::holdMade(nfd, note_)) {
      host::close(nfd);
      nfd = -1;
    }
  }
  if (nfd < 0) {
    errno = EBUSY;
    return false;
  }
  if (!host::writeFully(nfd, note.data(), note.size(), 0) || host::fsync(nfd) != 0) {
    const int error = errno;
    host::unlink(note_.c_str());  // incomplete: the next start removes it anyway
    host::close(nfd);
    errno = error;
    return false;
  }
  syncFolder(note_);

  // The writes in the order the operation made them, then made safe.
  int error = 0;
  for (const UndoRange& p : pending_) {
    if (!host::writeFully(fd_.get(), p.bytes.data(), p.bytes.size(),
                          static_cast<off_t>(p.offset))) {
      error = errno;
      break;
    }
  }
  if (error == 0 && host::fsync(fd_.get()) != 0) error = errno;
  if (error == 0 && host::unlink(note_.c_str()) != 0) error = errno;
  if (error != 0) {
    // Not made safe: the image is put back as it was, so that a change that
    // failed is never kept. Where that fails as well, the note stays for
    // the next start.
    putBack(pieces);
    host::close(nfd);
    fd_.close();
    errno = error;
    return false;
  }
  syncFolder(note_);
  host::close(nfd);
  fd_.close();  // the change is safe: a failing close loses nothing
  return true;
}

void Changes::putBack(const std::vector<NotedPiece>& pieces) {
  if (putPiecesBack(fd_.get(), pieces) && host::unlink(note_.c_str()) == 0) syncFolder(note_);
}

bool Changes::readAt(uint64_t offset, uint8_t* buffer, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_.get(), buffer + done, length - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeFats(Changes& out, const Volume& v) {
  for (int i = 0; i < v.fats; ++i) {
    uint64_t at = (static_cast<uint64_t>(v.reserved) + static_cast<uint64_t>(i) * v.fat_sectors) *
                  kSector;
    if (!out.write(at, v.fat.data(), v.fat.size())) return false;
  }
  return true;
}

bool writeRoot(Changes& out, const Volume& v) {
  return out.write(static_cast<uint64_t>(v.root_start) * kSector, v.root.data(), v.root.size());
}


}  // namespace fat12_detail

void removeStaleImageCopies(const std::string& image_path) {
  fat12_detail::settleUndoNotes(image_path);
  std::string folder, base;
  fat12_detail::imageFile(image_path, folder, base);
  const std::string prefix = "." + base + fat12_detail::kCopySuffix;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names) {
    // A copy that a living run still writes is held by it; one that is no
    // longer under its name has been put in place meanwhile.
    const std::string path = folder + "/" + name;
    struct stat st;
    const int fd = held::takeUnheld(path, st);
    if (fd < 0) continue;
    if (S_ISREG(st.st_mode)) host::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace vx
