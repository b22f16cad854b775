#include "fat/fat12_image.h"

#include "fat/boot_sector.h"
#include "media/raw_image.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "ground/host_io.h"

namespace vx {
namespace {

constexpr int kSector = 512;
constexpr int kEntry = 32;
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrLongName = 0x0F;
constexpr uint8_t kDeleted = 0xE5;

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void putWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void putLong(uint8_t* p, uint32_t v) {
  putWord(p, v & 0xFFFF);
  putWord(p + 2, v >> 16);
}

}  // namespace

namespace fat12_detail {

// An open image file; closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  void reset(int fd) {
    if (fd_ >= 0) host::close(fd_);
    fd_ = fd;
  }
  ~Fd() {
    if (fd_ >= 0) host::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the host reported a failure (errno set).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || host::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace fat12_detail

namespace {
using fat12_detail::Fd;

uint64_t deviceSize(int fd) { return mediumSize(fd); }
bool readFully(int fd, uint64_t offset, uint8_t* buffer, size_t length) {
  return readFullyAt(fd, offset, buffer, length);
}

constexpr const char* kAccessDenied = "access denied";
constexpr const char* kDiskFull = "disk full";
constexpr const char* kNotFound = "file not found";

const StandardFormat* formatByMedia(int media) { return standardFormatByMedia(media); }

}  // namespace

namespace fat12_detail {

// A FAT12 volume: its parameters, first FAT and root directory in memory.
struct Volume {
  int spc = 0, reserved = 0, fats = 0, root_entries = 0, total = 0, fat_sectors = 0;
  uint64_t image_size = 0;
  int root_start = 0, root_sectors = 0, data_start = 0, clusters = 0;
  std::vector<uint8_t> fat;
  std::vector<uint8_t> root;

  int clusterBytes() const { return spc * kSector; }
  // True when the whole volume lies inside the image, so it may be written.
  bool complete() const { return static_cast<uint64_t>(total) * kSector <= image_size; }

  int entry(int cluster) const {
    size_t at = static_cast<size_t>(cluster) * 3 / 2;
    if (at + 1 >= fat.size()) return 0xFF7;
    int v = word(&fat[at]);
    return (cluster & 1) ? (v >> 4) : (v & 0xFFF);
  }
  void setEntry(int cluster, int value) {
    size_t at = static_cast<size_t>(cluster) * 3 / 2;
    if (at + 1 >= fat.size()) return;
    int v = word(&fat[at]);
    if (cluster & 1)
      v = (v & 0x000F) | (value << 4);
    else
      v = (v & 0xF000) | (value & 0xFFF);
    putWord(&fat[at], static_cast<uint32_t>(v));
  }
  bool validCluster(int c) const { return c >= 2 && c < clusters + 2; }
  uint64_t clusterOffset(int c) const {
    return (static_cast<uint64_t>(data_start) + static_cast<uint64_t>(c - 2) * spc) * kSector;
  }
  uint8_t* dirEntry(int i) { return &root[static_cast<size_t>(i) * kEntry]; }
  int freeClusters() const {
    int n = 0;
    for (int c = 2; c < clusters + 2; ++c)
      if (entry(c) == 0) ++n;
    return n;
  }
};

}  // namespace fat12_detail

namespace fat12_detail {

// The image file itself (a link followed to the file it names), its folder
// and its name in the folder.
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

constexpr const char* kCopySuffix = ".vx-new-";

// Where the changes of one operation go. An image file (2.88 MB at most)
// is changed as a whole new copy: the changes are made to the image in
// memory, and the new copy is written beside the old file, made safe on
// the disk and renamed over it, so that a break at any moment leaves the
// old image or the new one, each sound. A floppy device (and an image that
// cannot be replaced so: hard-linked, larger, or in a folder that cannot
// be written) takes the writes in place, in an order that a break turns
// into lost clusters at worst.
class Changes {
 public:
  Changes(Fd& fd, const std::string& path, bool whole_copy_allowed) : fd_(fd) {
    struct stat st;
    if (!whole_copy_allowed || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1 || st.st_size > kLargestImage)
      return;
    target_ = imageFile(path, folder_, base_);
    if (::access(folder_.c_str(), W_OK) != 0) return;
    image_.resize(static_cast<size_t>(st.st_size));
    if (!readAt(0, image_.data(), image_.size())) return;
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    whole_ = true;
  }

  bool write(uint64_t offset, const uint8_t* bytes, size_t length) {
    if (!whole_) return host::writeFully(fd_.get(), bytes, length, static_cast<off_t>(offset));
    if (offset + length > image_.size()) {
      errno = ENOSPC;
      return false;
    }
    std::memcpy(image_.data() + offset, bytes, length);
    return true;
  }
  // The writes so far on the disk before the next ones (in place only: a
  // new copy goes to the disk whole when it is put in place).
  bool sync() { return whole_ || host::fsync(fd_.get()) == 0 || errno == EINVAL; }

  // Ends the operation: the new copy takes the old image's place, or the
  // writes in place are made safe. False with errno set.
  bool finish() {
    if (!whole_) return sync() && fd_.close();
    fd_.close();  // only read from
    std::string temp = folder_ + "/." + base_ + kCopySuffix + "XXXXXX";
    int tfd = host::mkstemp(temp.data());
    if (tfd < 0) return false;
    // Held while the copy is written, so that another run's start-up
    // cleaning leaves it alone.
    ::flock(tfd, LOCK_EX | LOCK_NB);
    int error = 0;
    if (::fchmod(tfd, mode_) != 0 ||
        !host::writeFully(tfd, image_.data(), image_.size(), 0) || host::fsync(tfd) != 0)
      error = errno;
    if (error == 0 && (::fchown(tfd, uid_, gid_) != 0)) {
      // Only root may give the copy another owner; the owner's own copy
      // keeps its owner anyway.
    }
    if (host::close(tfd) != 0 && error == 0) error = errno;
    if (error == 0 && host::rename(temp.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) {
      host::unlink(temp.c_str());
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

  static constexpr off_t kLargestImage = 2949120;  // a 2.88 MB diskette

 private:
  bool readAt(uint64_t offset, uint8_t* buffer, size_t length) {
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
  Fd& fd_;
  bool whole_ = false;
  std::vector<uint8_t> image_;
  std::string target_, folder_, base_;
  mode_t mode_ = 0644;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

}  // namespace fat12_detail

void removeStaleImageCopies(const std::string& image_path) {
  std::string folder, base;
  fat12_detail::imageFile(image_path, folder, base);
  const std::string prefix = "." + base + fat12_detail::kCopySuffix;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A copy that a living run still writes is locked by it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(path);
    ::close(fd);
  }
  ::closedir(d);
  for (const std::string& path : stale) host::unlink(path.c_str());
}

namespace {
using fat12_detail::Changes;
using fat12_detail::Volume;

bool loadVolume(int fd, Volume& v) {
  v.image_size = deviceSize(fd);
  uint8_t boot[kSector];
  uint8_t fat0[kSector];
  if (!readFully(fd, 0, boot, kSector) || !readFully(fd, kSector, fat0, kSector)) return false;
  // The parameter block when it is sound. Without the jump that starts a
  // DOS 2 boot sector, a disk of the four first formats is taken by its
  // media byte instead: DOS 1 wrote no parameter block. A block whose media
  // byte is not the FAT's belongs to another disk.
  std::optional<BootGeometry> g = readBootGeometry(boot);
  bool sane = g && g->media == fat0[0] &&
              (boot[0] == 0xEB || boot[0] == 0xE9 || !formatByMedia(fat0[0]));
  if (sane) {
    v.spc = g->sectors_per_cluster;
    v.reserved = g->reserved_sectors;
    v.fats = g->fat_count;
    v.root_entries = g->root_entries;
    v.total = g->total_sectors;
    v.fat_sectors = g->fat_sectors;
  } else {
    const StandardFormat* f = formatByMedia(fat0[0]);
    if (!f) return false;
    v.spc = f->spc;
    v.reserved = f->reserved;
    v.fats = f->fats;
    v.root_entries = f->root_entries;
    v.total = f->total;
    v.fat_sectors = f->fat_sectors;
  }
  v.root_start = v.reserved + v.fats * v.fat_sectors;
  v.root_sectors = (v.root_entries * kEntry + kSector - 1) / kSector;
  v.data_start = v.root_start + v.root_sectors;
  if (v.total <= v.data_start) return false;
  v.clusters = (v.total - v.data_start) / v.spc;
  if (v.clusters < 1 || v.clusters >= 4085) return false;  // not FAT12
  // The FAT must have room for every cluster.
  if (static_cast<int64_t>(v.fat_sectors) * kSector * 2 < static_cast<int64_t>(v.clusters + 2) * 3)
    return false;
  v.fat.resize(static_cast<size_t>(v.fat_sectors) * kSector);
  v.root.resize(static_cast<size_t>(v.root_sectors) * kSector);
  return readFully(fd, static_cast<uint64_t>(v.reserved) * kSector, v.fat.data(), v.fat.size()) &&
         readFully(fd, static_cast<uint64_t>(v.root_start) * kSector, v.root.data(),
                   v.root.size());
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

// "NAME.EXT" (already checked) as the 11 bytes of a directory entry.
std::string name11(const std::string& name) {
  std::string base = name, ext;
  auto dot = name.find('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + ext;
}

bool sameName(const uint8_t* e, const std::string& n11) {
  for (int i = 0; i < 11; ++i) {
    uint8_t c = e[i];
    if (i == 0 && c == 0x05) c = kDeleted;
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c != static_cast<uint8_t>(n11[static_cast<size_t>(i)])) return false;
  }
  return true;
}

// Position of the live root entry with this name (files and directories;
// volume labels and long-name pieces are not names of files), or -1.
int findEntry(Volume& v, const std::string& n11, bool files_only) {
  for (int i = 0; i < v.root_entries; ++i) {
    uint8_t* e = v.dirEntry(i);
    if (e[0] == 0) break;
    if (e[0] == kDeleted) continue;
    if ((e[11] & kAttrLongName) == kAttrLongName || (e[11] & kAttrVolume)) continue;
    if (files_only && (e[11] & kAttrDirectory)) continue;
    if (sameName(e, n11)) return i;
  }
  return -1;
}

int freeSlot(Volume& v) {
  for (int i = 0; i < v.root_entries; ++i) {
    uint8_t first = v.dirEntry(i)[0];
    if (first == 0 || first == kDeleted) return i;
  }
  return -1;
}

// Long-name pieces written before an entry belong to its old name; they are
// removed with it so that no orphaned pieces remain.
void dropLongName(Volume& v, int index) {
  for (int i = index - 1; i >= 0; --i) {
    uint8_t* e = v.dirEntry(i);
    if (e[0] == kDeleted || e[0] == 0 || e[11] != kAttrLongName) break;
    e[0] = kDeleted;
  }
}

// The clusters of a file, checked: every link inside the volume, no loops,
// and enough clusters for its size.
bool chainOf(const Volume& v, int first, uint32_t size, std::vector<int>& out) {
  out.clear();
  if (first == 0) return size == 0;
  int c = first;
  while (true) {
    if (!v.validCluster(c) || static_cast<int>(out.size()) > v.clusters) return false;
    out.push_back(c);
    int next = v.entry(c);
    if (next >= 0xFF8) break;
    c = next;
  }
  return static_cast<uint64_t>(out.size()) * v.clusterBytes() >= size;
}

void dosNow(uint16_t& date, uint16_t& time) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

std::optional<std::string> readFile(int fd, Volume& v, const std::string& name) {
  int i = findEntry(v, name11(name), true);
  if (i < 0) return std::nullopt;
  const uint8_t* e = v.dirEntry(i);
  uint32_t size = static_cast<uint32_t>(word(e + 28) | (word(e + 30) << 16));
  std::vector<int> chain;
  if (!chainOf(v, word(e + 26), size, chain)) return std::nullopt;
  std::string bytes(size, '\0');
  size_t done = 0;
  for (int c : chain) {
    if (done >= size) break;
    size_t n = std::min<size_t>(static_cast<size_t>(v.clusterBytes()), size - done);
    if (!readFully(fd, v.clusterOffset(c), reinterpret_cast<uint8_t*>(bytes.data() + done), n))
      return std::nullopt;
    done += n;
  }
  return bytes;
}

// A file of an image opened for random access: held in memory and written
// back whole (beside the old copy) by sync and close.
class ImageRandomFile : public RandomFile {
 public:
  ImageRandomFile(std::shared_ptr<Medium> medium, std::string name, std::string bytes,
                  bool writable)
      : image_(std::move(medium)),
        name_(std::move(name)),
        bytes_(std::move(bytes)),
        writable_(writable) {}
  ~ImageRandomFile() override { close(); }

  std::string readAt(uint64_t offset, size_t length) override {
    std::string out(length, '\0');
    if (offset < bytes_.size()) {
      size_t n = std::min<size_t>(length, bytes_.size() - static_cast<size_t>(offset));
      out.replace(0, n, bytes_, static_cast<size_t>(offset), n);
    }
    return out;
  }
  bool writeAt(uint64_t offset, const std::string& bytes) override {
    if (closed_) return fail("file is closed");
    if (!writable_) return fail(kAccessDenied);
    if (offset + bytes.size() > 0x7FFFFFFF) return fail(kDiskFull);
    size_t end = static_cast<size_t>(offset) + bytes.size();
    if (bytes_.size() < end) bytes_.resize(end, '\0');
    bytes_.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    dirty_ = true;
    return true;
  }
  uint64_t size() override { return bytes_.size(); }
  bool sync() override {
    if (closed_) return fail("file is closed");
    return flush();
  }
  bool close() override {
    if (closed_) return true;
    closed_ = true;
    return flush();
  }
  bool writable() const override { return writable_; }

 private:
  bool flush() {
    if (!dirty_) return true;
    if (!image_.writeAll(name_, bytes_)) return fail(image_.lastError());
    dirty_ = false;
    return true;
  }
  Fat12Image image_;
  std::string name_;
  std::string bytes_;
  bool writable_;
  bool dirty_ = false;
  bool closed_ = false;
};

}  // namespace

Fat12Image::Fat12Image(std::string path) : medium_(std::make_shared<RawImage>(std::move(path))) {}

bool Fat12Image::open(int flags, Volume& v, Fd& fd) {
  clearError();
  const bool change = (flags & O_ACCMODE) != O_RDONLY;
  if (change) {
    if (std::string why = medium_->refusesChanges(); !why.empty()) return fail(why);
  }
  fd.reset(medium_->open(flags));
  if (!fd.ok()) return fail(medium_->reason());
  if (!loadVolume(fd.get(), v)) return fail("not a readable FAT12 diskette");
  if (change && !v.complete())
    return fail("the image is shorter than its diskette");
  return true;
}

bool Fat12Image::freeSpace(FreeSpace& out) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDONLY, v, fd)) return false;
  out.bytes_per_sector = kSector;
  out.sectors_per_cluster = v.spc;
  out.free_clusters = v.freeClusters();
  out.total_clusters = v.clusters;
  return true;
}

bool Fat12Image::exists(const std::string& name) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDONLY, v, fd)) return false;
  return findEntry(v, name11(name), true) >= 0;
}

std::optional<std::string> Fat12Image::readAll(const std::string& name) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDONLY, v, fd)) return std::nullopt;
  if (findEntry(v, name11(name), true) < 0) {
    fail(kNotFound);
    return std::nullopt;
  }
  auto bytes = readFile(fd.get(), v, name);
  if (!bytes) fail("the file is damaged on the diskette");
  return bytes;
}

std::string Fat12Image::cannotWrite(const std::string& name) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) {
    const std::string why = notReadyReason();
    return why.empty() ? lastError() : why;
  }
  int slot = findEntry(v, name11(name), false);
  if (slot < 0) return freeSlot(v) < 0 ? "root directory full" : "";
  const uint8_t* e = v.dirEntry(slot);
  if (e[11] & kAttrDirectory) return "a folder has that name";
  if (e[11] & kAttrReadOnly) return kAccessDenied;
  return "";
}

bool Fat12Image::writeAll(const std::string& name, std::string_view bytes) {
  return finishChange(writeAllOn(name, bytes));
}

bool Fat12Image::writeAllOn(const std::string& name, std::string_view bytes) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) return false;
  Changes out(fd, path(), medium_->changesWholeCopy());
  if (bytes.size() > 0xFFFFFFFFu) return fail(kDiskFull);
  const std::string n11 = name11(name);
  int slot = findEntry(v, n11, false);
  std::vector<int> old_chain;
  if (slot >= 0) {
    const uint8_t* e = v.dirEntry(slot);
    if (e[11] & kAttrDirectory) return fail("is a directory");
    if (e[11] & kAttrReadOnly) return fail(kAccessDenied);
    uint32_t size = static_cast<uint32_t>(word(e + 28) | (word(e + 30) << 16));
    // A damaged chain is not freed: its clusters may belong to another file.
    if (!chainOf(v, word(e + 26), size, old_chain)) old_chain.clear();
  } else {
    slot = freeSlot(v);
    if (slot < 0) return fail("root directory full");
  }

  // The new copy goes beside the old one, which stays whole until the
  // directory entry points at the new chain. Where there is no room for
  // both, nothing is written: the old file is the only copy.
  const size_t cb = static_cast<size_t>(v.clusterBytes());
  const size_t need = (bytes.size() + cb - 1) / cb;
  std::vector<int> fresh;
  for (int c = 2; c < v.clusters + 2 && fresh.size() < need; ++c)
    if (v.entry(c) == 0) fresh.push_back(c);
  if (fresh.size() < need) return fail(kDiskFull);

  std::vector<uint8_t> cluster(cb);
  for (size_t i = 0; i < fresh.size(); ++i) {
    std::memset(cluster.data(), 0, cb);
    size_t from = i * cb;
    size_t n = std::min(cb, bytes.size() - from);
    std::memcpy(cluster.data(), bytes.data() + from, n);
    if (!out.write(v.clusterOffset(fresh[i]), cluster.data(), cb))
      return failErrno(errno);
  }
  for (size_t i = 0; i < fresh.size(); ++i)
    v.setEntry(fresh[i], i + 1 < fresh.size() ? fresh[i + 1] : 0xFFF);
  // Data and chain on the disk before the entry names them.
  if (!writeFats(out, v) || !out.sync()) return failErrno(errno);

  uint8_t* e = v.dirEntry(slot);
  dropLongName(v, slot);
  std::memset(e, 0, kEntry);
  std::memcpy(e, n11.data(), 11);
  if (e[0] == kDeleted) e[0] = 0x05;
  e[11] = kAttrArchive;
  uint16_t date, time;
  dosNow(date, time);
  putWord(e + 22, time);
  putWord(e + 24, date);
  putWord(e + 18, date);  // last access
  putWord(e + 14, time);  // creation
  putWord(e + 16, date);
  putWord(e + 26, fresh.empty() ? 0 : static_cast<uint32_t>(fresh[0]));
  putLong(e + 28, static_cast<uint32_t>(bytes.size()));
  if (!writeRoot(out, v)) return failErrno(errno);

  // From here the new file stands; a break before the old chain is freed
  // leaves lost clusters, never a damaged file.
  if (!old_chain.empty()) {
    for (int c : old_chain) v.setEntry(c, 0);
    if (!writeFats(out, v)) return failErrno(errno);
  }
  if (!out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::remove(const std::string& name) {
  return finishChange(removeOn(name));
}

bool Fat12Image::removeOn(const std::string& name) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) return false;
  Changes out(fd, path(), medium_->changesWholeCopy());
  int i = findEntry(v, name11(name), true);
  if (i < 0) return fail(kNotFound);
  uint8_t* e = v.dirEntry(i);
  if (e[11] & kAttrReadOnly) return fail(kAccessDenied);
  uint32_t size = static_cast<uint32_t>(word(e + 28) | (word(e + 30) << 16));
  std::vector<int> chain;
  bool chain_ok = chainOf(v, word(e + 26), size, chain);
  dropLongName(v, i);
  e[0] = kDeleted;
  // The entry goes first: a break between the two writes leaves lost
  // clusters, never clusters shared by two files.
  if (!writeRoot(out, v)) return failErrno(errno);
  if (chain_ok && !chain.empty()) {
    for (int c : chain) v.setEntry(c, 0);
    if (!writeFats(out, v)) return failErrno(errno);
  }
  if (!out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::rename(const std::string& from, const std::string& to) {
  return finishChange(renameOn(from, to));
}

bool Fat12Image::renameOn(const std::string& from, const std::string& to) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) return false;
  Changes out(fd, path(), medium_->changesWholeCopy());
  const std::string to11 = name11(to);
  int i = findEntry(v, name11(from), true);
  if (i < 0) return fail(kNotFound);
  if (findEntry(v, to11, false) >= 0) return fail("a file of that name exists");
  uint8_t* e = v.dirEntry(i);
  dropLongName(v, i);
  std::memcpy(e, to11.data(), 11);
  if (e[0] == kDeleted) e[0] = 0x05;
  if (!writeRoot(out, v) || !out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::replace(const std::string& from, const std::string& to) {
  return finishChange(replaceOn(from, to));
}

bool Fat12Image::replaceOn(const std::string& from, const std::string& to) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) return false;
  Changes out(fd, path(), medium_->changesWholeCopy());
  const std::string to11 = name11(to);
  int i = findEntry(v, name11(from), true);
  if (i < 0) return fail(kNotFound);
  int j = findEntry(v, to11, false);
  if (j == i) return true;
  std::vector<int> old_chain;
  uint8_t* e = v.dirEntry(i);
  if (j >= 0) {
    // The new file takes the old one's entry (its place in the directory
    // and any long name that goes with the name); its own entry goes.
    uint8_t* t = v.dirEntry(j);
    if (t[11] & kAttrDirectory) return fail("is a directory");
    if (t[11] & kAttrReadOnly) return fail(kAccessDenied);
    uint32_t size = static_cast<uint32_t>(word(t + 28) | (word(t + 30) << 16));
    if (!chainOf(v, word(t + 26), size, old_chain)) old_chain.clear();
    std::memcpy(t + 11, e + 11, kEntry - 11);
    dropLongName(v, i);
    e[0] = kDeleted;
  } else {
    dropLongName(v, i);
    std::memcpy(e, to11.data(), 11);
    if (e[0] == kDeleted) e[0] = 0x05;
  }
  // One write of the directory turns the old file out and the new one in.
  if (!writeRoot(out, v)) return failErrno(errno);
  if (!old_chain.empty()) {
    for (int c : old_chain) v.setEntry(c, 0);
    if (!writeFats(out, v)) return failErrno(errno);
  }
  if (!out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::finishChange(bool ok) {
  if (medium_->afterChange(ok)) return true;
  // The medium could not take it: its reason, unless the change itself
  // failed first and said why.
  if (ok) fail(medium_->reason());
  return false;
}

std::unique_ptr<RandomFile> Fat12Image::openRandom(const std::string& name) {
  std::optional<std::string> bytes;
  bool writable = true;
  {
    Fd fd(-1);
    Volume v;
    if (!open(O_RDONLY, v, fd)) return nullptr;
    int i = findEntry(v, name11(name), true);
    if (i >= 0) {
      bytes = readFile(fd.get(), v, name);
      if (!bytes) {
        fail("the file is damaged on the diskette");
        return nullptr;
      }
      if (v.dirEntry(i)[11] & kAttrReadOnly) writable = false;
    }
    // An image the host will not let us write is opened for reading.
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 0222) == 0) writable = false;
  }
  if (!bytes) {
    // Opening creates a missing file, as the PC's random OPEN does.
    if (!writeAll(name, "")) return nullptr;
    bytes = std::string();
  }
  return std::make_unique<ImageRandomFile>(medium_, name, std::move(*bytes), writable);
}

}  // namespace vx
