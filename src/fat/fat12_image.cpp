#include "fat/fat12_image.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "fat/directory_tree.h"
#include "fat/fat12_volume.h"
#include "fat/image_changes.h"
#include "media/raw_image.h"

namespace vx {
namespace {

using namespace fat12_detail;

constexpr const char* kAccessDenied = "access denied";
constexpr const char* kDiskFull = "disk full";
constexpr const char* kNotFound = "file not found";

// What is wrong with the chain of the root file `name` as the whole volume
// sees it: a loop, more clusters than its size needs, a cluster that the
// chain of another file or directory holds too; "" when it is sound. A
// chain is checked so before it is freed or written over.
std::string chainDamage(int fd, const std::string& name) {
  const uint64_t size = mediumSize(fd);
  std::string image(static_cast<size_t>(size), '\0');
  if (!readFullyAt(fd, 0, reinterpret_cast<uint8_t*>(image.data()), image.size()))
    return "the diskette could not be read whole";
  const fat::DirectoryTree tree = fat::readDirectoryTree(image);
  if (!tree.read) return "";  // the volume's own reader decides then
  for (const fat::DirEntry& e : tree.entries)
    if (e.depth == 0 && e.kind == fat::EntryKind::kFile && e.short_name == name) return e.damage;
  return "";
}

// The refusal of a change to a file whose chain is damaged.
std::string damagedChain(const std::string& name, const std::string& damage) {
  return name + " is damaged on the diskette (" + damage + "): nothing was changed";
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
  if (!writeFileInto(v, out, name, bytes)) return false;
  if (!out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::writesTogether() {
  if (!medium_->changesWholeCopy()) return medium_->refusesChanges().empty();
  Fd fd(medium_->open(O_RDONLY));
  return fd.ok() && Changes::copiesWhole(fd.get(), path());
}

bool Fat12Image::writeTogether(const NamedBytes& files) {
  return finishChange(writeTogetherOn(files));
}

bool Fat12Image::writeTogetherOn(const NamedBytes& files) {
  Fd fd(-1);
  Volume v;
  if (!open(O_RDWR, v, fd)) return false;
  Changes out(fd, path(), medium_->changesWholeCopy());
  // Written in place, the files would change one after the other.
  if (medium_->changesWholeCopy() && !out.whole())
    return fail("the image cannot be replaced by a new copy");
  for (const auto& [name, bytes] : files)
    if (!writeFileInto(v, out, name, bytes)) return false;
  if (!out.finish()) return failErrno(errno);
  return true;
}

bool Fat12Image::writeFileInto(Volume& v, Changes& out, const std::string& name,
                               std::string_view bytes) {
  if (bytes.size() > 0xFFFFFFFFu) return fail(kDiskFull);
  const std::string n11 = name11(name);
  int slot = findEntry(v, n11, false);
  std::vector<int> old_chain;
  bool old_chain_damaged = false;
  if (slot >= 0) {
    const uint8_t* e = v.dirEntry(slot);
    if (e[11] & kAttrDirectory) return fail("is a directory");
    if (e[11] & kAttrReadOnly) return fail(kAccessDenied);
    uint32_t size = static_cast<uint32_t>(word(e + 28) | (word(e + 30) << 16));
    // A damaged chain is neither freed nor written over: its clusters may
    // belong to another file.
    if (!chainOf(v, word(e + 26), size, old_chain) || !chainDamage(out.source(), name).empty())
      old_chain.clear();
    if (old_chain.empty() && word(e + 26) != 0) old_chain_damaged = true;
  } else {
    slot = freeSlot(v);
    if (slot < 0) return fail("root directory full");
  }

  const size_t cb = static_cast<size_t>(v.clusterBytes());
  const size_t need = (bytes.size() + cb - 1) / cb;
  std::vector<int> fresh;
  if (out.whole() && slot >= 0 && !old_chain_damaged) {
    // Inside a whole new copy of the image the file is written over its
    // own clusters, as the PC wrote it: the copy takes the old image's
    // place only when it is whole, so a break leaves the old image. A
    // file as large as the free space can still be changed.
    fresh.assign(old_chain.begin(), old_chain.begin() + std::min(need, old_chain.size()));
    for (size_t i = fresh.size(); i < old_chain.size(); ++i) v.setEntry(old_chain[i], 0);
    old_chain.clear();
  }
  // Otherwise the new copy goes beside the old one, which stays whole until
  // the directory entry points at the new chain. Where there is no room for
  // both, nothing is written: the old file is the only copy.
  for (int c = 2; c < v.clusters + 2 && fresh.size() < need; ++c)
    if (v.entry(c) == 0 && std::find(fresh.begin(), fresh.end(), c) == fresh.end())
      fresh.push_back(c);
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
  // Freeing a chain that runs into another file's clusters would free
  // that file's too: a damaged file is left as it is, for a disk tool.
  if (const std::string damage = chainDamage(fd.get(), name); !damage.empty())
    return fail(damagedChain(name, damage));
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
    std::string to_name = to;
    if (!chainOf(v, word(t + 26), size, old_chain) || !chainDamage(fd.get(), to_name).empty())
      old_chain.clear();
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