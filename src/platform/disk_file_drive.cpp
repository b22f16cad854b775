#include "platform/disk_file_drive.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

bool DiskFileDrive::isContainer() {
  int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;  // the raw reader reports the drive not ready
  struct stat st;
  uint8_t head[32] = {};
  ssize_t n = 0;
  // Devices are floppy drives, read sector by sector: never containers.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
  }
  ::close(fd);
  return n > 0 && looksLikeContainer(head, static_cast<size_t>(n));
}

}  // namespace vx
