#include "media/libdsk_child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ground/held_files.h"
#include "media/raw_image.h"

namespace vx {
namespace {

// The wall time a child may take, in times its work time.
constexpr int kWallTimes = 3;

constexpr const char* kScratchPrefix = "vx-container-";

// Why a child ended by its signal: a bound it passed, or its crash.
std::string childDeath(int sig, int seconds) {
  if (sig == SIGXFSZ)
    return "libdsk failed on it (it wrote a file larger than " +
           std::to_string(kLibdskFileLimit / (1024 * 1024)) + " MB, more than any diskette holds)";
  if (sig == SIGXCPU)
    return "libdsk failed on it (it took more than " + std::to_string(seconds) +
           " seconds)";
  if (sig == SIGALRM)
    return "libdsk failed on it (it took more than " + std::to_string(seconds * kWallTimes) +
           " seconds and did not end)";
  return "libdsk failed on it (" + std::string(strsignal(sig)) + ")";
}

}  // namespace

std::string tempFolder() {
  const char* t = std::getenv("TMPDIR");
  return t && *t == '/' ? t : "/tmp";
}

ScratchFolder::ScratchFolder() {
  for (int attempt = 0; attempt < 3 && path.empty(); ++attempt) {
    std::string made = tempFolder() + "/" + kScratchPrefix + "XXXXXX";
    if (!::mkdtemp(made.data())) return;
    const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      ::rmdir(made.c_str());
      return;
    }
    // A cleaning that took it in the moment before it was held took it
    // away: another is made.
    if (!held::holdMade(fd, made)) {
      ::close(fd);
      continue;
    }
    path = made;
    lock_fd = fd;
  }
}

ScratchFolder::~ScratchFolder() {
  if (!path.empty()) held::removeTree(path);
  if (lock_fd >= 0) ::close(lock_fd);
}

std::string runLibdskChild(const std::function<std::string()>& fn, std::string& answer,
                           const std::string& scratch, int seconds) {
  answer.clear();
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::strerror(errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(p[0]);
    ::close(p[1]);
    return std::strerror(err);
  }
  if (pid == 0) {
    ::close(p[0]);
    // The child goes with the program: a program killed while libdsk works
    // leaves nothing running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    // The program's handlers are not the child's: a crash in libdsk ends the
    // child by its signal alone (the parent reports it), and neither the
    // terminal's restoring nor anything libdsk prints reaches the screen.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGXFSZ, SIGXCPU,
                    SIGALRM})
      ::signal(sig, SIG_DFL);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::signal(SIGINT, SIG_IGN);  // Ctrl-C is the program's, not the child's
    // Bounds: no file larger than a container of the largest diskette, a
    // few seconds of work, and its scratch files in its own folder.
    const rlimit size{kLibdskFileLimit, kLibdskFileLimit};
    ::setrlimit(RLIMIT_FSIZE, &size);
    const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // A container that never ends while it waits: the clock on the wall runs
    // longer than the work may, as a busy machine (or the sanitizers) runs
    // the child slower than its work takes.
    ::alarm(static_cast<unsigned>(seconds * kWallTimes));
    if (!scratch.empty()) ::setenv("TMPDIR", scratch.c_str(), 1);
    const std::string r = fn();
    const bool sent = writeAllTo(p[1], reinterpret_cast<const uint8_t*>(r.data()), r.size());
    ::_exit(sent ? 0 : 1);      // no exit handlers: they belong to the program
  }
  ::close(p[1]);
  char chunk[4096];
  for (;;) {
    ssize_t r = ::read(p[0], chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    answer.append(chunk, static_cast<size_t>(r));
  }
  ::close(p[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::strerror(errno);
  }
  if (WIFSIGNALED(status)) return childDeath(WTERMSIG(status), seconds);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "libdsk failed on it";
  return "";
}

void removeStaleContainerScratch() {
  held::removeUnheld(tempFolder(), kScratchPrefix, true);
  // Made under this name by earlier runs until they held them.
  held::removeUnheld(tempFolder(), std::string(kScratchPrefix) + "new-", true);
}

}  // namespace vx
