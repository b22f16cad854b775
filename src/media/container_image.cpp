#include "media/container_image.h"

#include <errno.h>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

// libdsk's header uses size_t without including what declares it.
#include <libdsk.h>

#include "ground/held_files.h"
#include "ground/host_io.h"
#include "ground/host_paths.h"
#include "media/libdsk_child.h"
#include "media/raw_image.h"

namespace vx {
namespace {

constexpr size_t kSector = 512;


// libdsk tells of long operations ("Decompressing...") on the terminal
// unless told otherwise: the screen belongs to the program.
void quiet(const char*) {}
void quietEnd() {}
void silenceLibdsk() {
  static const bool done = [] {
    dsk_reportfunc_set(quiet, quietEnd);
    return true;
  }();
  (void)done;
}

// A libdsk failure as the status bits of the PC's diskette controller.
int statusOf(dsk_err_t e) {
  switch (e) {
    case DSK_ERR_OK: return 0;
    case DSK_ERR_NOTRDY: return 128;
    case DSK_ERR_SEEKFAIL: return 64;
    case DSK_ERR_CTRLR: return 32;
    case DSK_ERR_DATAERR: return 16;
    case DSK_ERR_OVERRUN: return 8;
    case DSK_ERR_NOADDR: return 2;
    default: return 4;  // sector not found
  }
}

// The words for a container the file of which ends too soon.
constexpr const char* kCutShort = "the file ends before its diskette does (it is cut short or damaged)";

std::string libdskReason(dsk_err_t e) {
  // libdsk reads its file with stdio: a read that meets the end of the file
  // early fails as a system error with no errno of its own (or with one
  // left from a file it merely looked for), which is no host error at all.
  if (e == DSK_ERR_SYSERR && (errno == 0 || errno == ENOENT)) return kCutShort;
  if (e == DSK_ERR_SYSERR) return std::strerror(errno);
  const char* text = dsk_strerror(e);
  return text ? text : "libdsk error " + std::to_string(e);
}


// Copies the file at `from` into the open file `to`; "" or why not.
std::string copyInto(const std::string& from, int to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::strerror(errno);
  struct stat st;
  if (::fstat(in, &st) == 0) (void)::fchmod(to, st.st_mode & 07777);
  std::vector<uint8_t> chunk(1 << 16);
  std::string why;
  for (;;) {
    ssize_t r = ::read(in, chunk.data(), chunk.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (r > 0 && !writeAllTo(to, chunk.data(), static_cast<size_t>(r)))) {
      why = std::strerror(errno);
      break;
    }
    if (r == 0) break;
  }
  ::close(in);
  return why;
}

// A temporary file, removed when it goes out of scope.
struct TempFile {
  std::string path;
  int fd = -1;
  explicit TempFile(std::string pattern) : path(std::move(pattern)) {
    fd = ::mkstemp(path.data());
    if (fd >= 0) (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
};







}  // namespace



void removeStaleContainerCopies(const std::string& container) {
  const std::filesystem::path original(container);
  const std::string folder =
      original.parent_path().empty() ? "." : original.parent_path().string();
  held::removeUnheld(folder, "." + original.filename().string() + ".vx-", false);
}

namespace {

// An open libdsk drive, closed when it goes out of scope (changes are lost
// unless close() was called and succeeded).
class Dsk {
 public:
  Dsk() = default;
  ~Dsk() {
    if (d_) dsk_close(&d_);
  }
  Dsk(const Dsk&) = delete;
  Dsk& operator=(const Dsk&) = delete;
  dsk_err_t open(const std::string& path, const char* type, const char* compress) {
    silenceLibdsk();
    return dsk_open(&d_, path.c_str(), type, compress);
  }
  dsk_err_t close() {
    dsk_err_t e = dsk_close(&d_);
    d_ = nullptr;
    return e;
  }
  DSK_PDRIVER get() const { return d_; }

 private:
  DSK_PDRIVER d_ = nullptr;
};

// A file opened for random access inside a container: held in memory and
// written back through the container drive on sync and close.

}  // namespace

bool looksLikeContainer(const uint8_t* h, size_t n) {
  auto starts = [&](const char* magic, size_t len) {
    return n >= len && std::memcmp(h, magic, len) == 0;
  };
  return starts("IMD ", 4) ||                      // ImageDisk
         starts("TD\0", 3) || starts("td\0", 3) ||  // TeleDisk, plain and advanced
         starts("CQ\x14", 3) ||                     // CopyQM
         starts("MV - CPC", 8) || starts("EXTENDED", 8) ||  // CPCEMU DSK
         starts("LBS\x01", 4) ||                    // LDBS
         starts("QRST", 4) ||                       // Compaq QRST
         starts("ACT Apricot disk image\x1a\x04", 24);
}

ContainerImage::ContainerImage(std::string path) : Medium(std::move(path)) {}

ContainerImage::~ContainerImage() {
  if (memory_fd_ >= 0) ::close(memory_fd_);
}

bool ContainerImage::load() {
  struct stat st;
  if (::stat(path().c_str(), &st) != 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  const FileStamp now = FileStamp::of(st);
  if (now == stamp_ && memory_fd_ >= 0 && problem_.empty()) return true;
  if (st.st_size > kLibdskFileLimit) {
    problem_ = "a container of " + std::to_string(static_cast<long long>(st.st_size)) +
               " bytes is larger than any diskette's";
    return false;
  }

  stamp_ = FileStamp{};
  sectors_.clear();
  status_.clear();
  problem_.clear();
  if (memory_fd_ < 0) memory_fd_ = ::memfd_create("vx-diskette", MFD_CLOEXEC);
  if (memory_fd_ < 0 || ::ftruncate(memory_fd_, 0) != 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  // libdsk reads a private copy: some of its drivers write their file back
  // when they close it, and reading a diskette never changes it. The child
  // writes the sectors into the memory file and answers with the layout and
  // the status of every sector.
  ScratchFolder scratch;
  if (!scratch.ok()) {
    problem_ = std::strerror(errno);
    return false;
  }
  TempFile copy(scratch.path + "/container-XXXXXX");
  if (copy.fd < 0) {
    problem_ = std::strerror(errno);
    return false;
  }
  if (std::string why = copyInto(path(), copy.fd); !why.empty()) {
    problem_ = why;
    return false;
  }
  const std::string source = copy.path;
  const int out = memory_fd_;
  std::string answer;
  std::string failure = runLibdskChild(
      [&source, out]() -> std::string {
        Dsk dsk;
        errno = 0;
        dsk_err_t e = dsk.open(source, nullptr, nullptr);
        if (e != DSK_ERR_OK) return "!" + libdskReason(e);
        DSK_GEOMETRY g;
        errno = 0;
        e = dsk_getgeom(dsk.get(), &g);
        // A container that holds no track to tell the layout from.
        if (e != DSK_ERR_OK)
          return "!the layout of its diskette cannot be told (" + libdskReason(e) +
                 "): the file is cut short or damaged";
        if (g.dg_secsize != kSector)
          return "!sectors of " + std::to_string(g.dg_secsize) + " bytes, not a PC diskette";
        const unsigned long total =
            static_cast<unsigned long>(g.dg_cylinders) * g.dg_heads * g.dg_sectors;
        if (total == 0 || total > 65536) return "!no diskette layout libdsk can read";
        std::string status(total, '\0');
        std::vector<uint8_t> buffer(kSector);
        for (unsigned long n = 0; n < total; ++n) {
          std::memset(buffer.data(), 0, kSector);
          dsk_err_t r = dsk_lread(dsk.get(), &g, buffer.data(), n);
          if (r != DSK_ERR_OK) {
            status[n] = static_cast<char>(statusOf(r));
            std::memset(buffer.data(), 0, kSector);
          }
          if (!writeAllAt(out, buffer.data(), kSector, static_cast<off_t>(n * kSector)))
            return "!" + std::string(std::strerror(errno));
        }
        const char* drv = dsk_drvname(dsk.get());
        std::string head = std::string(drv ? drv : "") + " " + std::to_string(g.dg_cylinders) +
                           " " + std::to_string(g.dg_heads) + " " +
                           std::to_string(g.dg_sectors) + "\n";
        return head + status;
      },
      answer, scratch.path);
  if (failure.empty() && !answer.empty() && answer[0] == '!') failure = answer.substr(1);
  size_t eol = answer.find('\n');
  if (failure.empty() && eol == std::string::npos) failure = "no answer from libdsk";
  if (!failure.empty()) {
    problem_ = failure;
    return false;
  }
  {
    std::istringstream head(answer.substr(0, eol));
    unsigned cylinders = 0, heads = 0, spt = 0;
    head >> driver_ >> cylinders >> heads >> spt;
  }
  const std::string status = answer.substr(eol + 1);
  sectors_.assign(status.size() * kSector, 0);
  status_.assign(status.size(), 0);
  for (size_t n = 0; n < status.size(); ++n) status_[n] = static_cast<uint8_t>(status[n]);
  if (!readFullyAt(memory_fd_, 0, sectors_.data(), sectors_.size())) {
    problem_ = "the diskette could not be read whole";
    sectors_.clear();
    return false;
  }
  stamp_ = now;
  return true;
}

bool ContainerImage::resetMemory() {
  if (memory_fd_ < 0) {
    memory_fd_ = ::memfd_create("vx-diskette", MFD_CLOEXEC);
    if (memory_fd_ < 0) return false;
  }
  if (::ftruncate(memory_fd_, 0) != 0 || ::lseek(memory_fd_, 0, SEEK_SET) != 0) return false;
  return writeAllTo(memory_fd_, sectors_.data(), sectors_.size());
}

std::string ContainerImage::problem() {
  if (load()) return "";
  return shownHostPath(path()) + ": " + problem_;
}

int ContainerImage::open(int) {
  if (!load()) {
    fail(problem_);
    return -1;
  }
  int fd = ::fcntl(memory_fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) fail(std::strerror(errno));
  return fd;
}

int ContainerImage::readSector(int dos_version, int sector, uint8_t* buffer) {
  if (!load()) return kStatusNotReady;
  // The place of the sector, as the DOS version numbers it, in the decoded
  // disk; a sector libdsk could not read fails as the controller would.
  DiskGeometry geometry;
  if (dos_version < 2) {
    uint8_t boot[kSector] = {};
    if (sectors_.size() >= kSector) std::memcpy(boot, sectors_.data(), kSector);
    int media = sectors_.size() >= 2 * kSector ? sectors_[kSector] : -1;
    geometry = detectGeometry(boot, media, sectors_.size());
  }
  auto offset = sectorOffset(dos_version, sector, geometry);
  if (!offset || *offset + kSector > sectors_.size()) return kStatusSectorNotFound;
  int status = status_[static_cast<size_t>(*offset / kSector)];
  if (status != 0) return status;
  std::memcpy(buffer, sectors_.data() + *offset, kSector);
  return 0;
}

bool ContainerImage::commit() {
  struct stat st;
  if (::fstat(memory_fd_, &st) != 0 || static_cast<size_t>(st.st_size) != sectors_.size())
    return fail("the diskette changed size; nothing was changed");
  std::vector<uint8_t> now(sectors_.size());
  if (!readFullyAt(memory_fd_, 0, now.data(), now.size())) return fail(std::strerror(errno));
  std::vector<unsigned long> changed;
  for (size_t s = 0; s * kSector < now.size(); ++s)
    if (std::memcmp(now.data() + s * kSector, sectors_.data() + s * kSector, kSector) != 0)
      changed.push_back(s);
  if (changed.empty()) return true;

  // The changes go into a copy beside the container, which replaces it only
  // when libdsk has written and closed it without an error. The copy is
  // held from the moment it is made until it has been renamed in place, so
  // that the start of another run, which removes the copies of runs that
  // were killed, leaves it alone (see ground/held_files.h).
  namespace fs = std::filesystem;
  const fs::path original(path());
  const std::string stem = (original.parent_path() / ("." + original.filename().string())).string();
  std::string temp;
  int tfd = -1;
  int held_fd = -1;  // the copy as libdsk left it, when it made it anew
  auto fail = [&](const std::string& why) {
    if (held_fd >= 0) ::close(held_fd);
    if (tfd >= 0) {
      ::unlink(temp.c_str());
      ::close(tfd);
    }
    return Medium::fail(why + "; nothing was changed");
  };
  for (int attempt = 0; attempt < 3 && tfd < 0; ++attempt) {
    temp = stem + ".vx-XXXXXX";
    tfd = ::mkstemp(temp.data());
    if (tfd < 0) return fail(std::strerror(errno));
    (void)::fcntl(tfd, F_SETFD, FD_CLOEXEC);
    // A cleaning that took it in the moment before it was held took it
    // away: another is made.
    if (!held::holdMade(tfd, temp)) {
      ::close(tfd);
      tfd = -1;
    }
  }
  if (tfd < 0) return fail(std::strerror(EBUSY));
  if (std::string why = copyInto(path(), tfd); !why.empty()) return fail(why);

  // libdsk writes into the copy in a child process of its own.
  const std::string driver = driver_;
  std::string answer;
  ScratchFolder scratch;
  std::string failure = runLibdskChild(
      [&temp, &driver, &now, &changed]() -> std::string {
        DSK_GEOMETRY g{};
        Dsk dsk;
        dsk_err_t e = dsk.open(temp, driver.c_str(), nullptr);
        if (e != DSK_ERR_OK) return libdskReason(e);
        e = dsk_getgeom(dsk.get(), &g);
        if (e != DSK_ERR_OK) return libdskReason(e);
        for (unsigned long n : changed) {
          e = dsk_lwrite(dsk.get(), &g, now.data() + n * kSector, n);
          if (e == DSK_ERR_RDONLY || e == DSK_ERR_NOTIMPL)
            return "libdsk cannot write into " + driver + " images";
          if (e != DSK_ERR_OK) return libdskReason(e);
        }
        e = dsk.close();
        if (e == DSK_ERR_RDONLY || e == DSK_ERR_NOTIMPL)
          return "libdsk cannot write into " + driver + " images";
        if (e != DSK_ERR_OK) return libdskReason(e);
        return "";
      },
      answer, scratch.path);
  if (failure.empty()) failure = answer;
  if (!failure.empty()) return fail(failure);
  // libdsk may have made the file anew under its name: that file is held
  // too (unless a cleaning took it in the moment before) and synced.
  int synced = tfd;
  if (!held::stillNamed(tfd, temp)) {
    held_fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (held_fd < 0 || !held::holdMade(held_fd, temp)) return fail(std::strerror(ENOENT));
    synced = held_fd;
  }
  if (host::fsync(synced) != 0) return fail(std::strerror(errno));
  // Renamed while it is held, and let go only then.
  if (host::rename(temp.c_str(), path().c_str()) != 0) return fail(std::strerror(errno));
  if (held_fd >= 0) ::close(held_fd);
  ::close(tfd);
  int dir = ::open(original.parent_path().empty() ? "." : original.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  // Read again from the container as written, so that what the drive shows
  // next is what the file holds.
  stamp_ = FileStamp{};
  return load();
}

bool ContainerImage::afterChange(bool ok) {
  if (!ok) {
    // The file system refused the change (disk full, no such file...):
    // whatever it left in memory is dropped.
    resetMemory();
    return false;
  }
  if (commit()) return true;
  resetMemory();
  return false;
}

}  // namespace vx
