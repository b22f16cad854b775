// The printer: bytes appended to a file, or fed to the standard input of a
// command. The command line is split into words here (blanks separate them;
// '...' and "..." quote, a backslash takes the next character as it stands)
// and started directly, never through a shell, so nothing in it is expanded.
#include "platform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace vx {
namespace {

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < line.size())
        word += line[++i];
      else
        word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

bool writeAllBytes(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes to a pipe without letting a reader that has gone away kill the
// program: SIGPIPE is held back for the write and a pending one taken away.
bool writeToPipe(int fd, const std::string& bytes) {
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  bool ok = writeAllBytes(fd, bytes);
  if (!ok && errno == EPIPE && !was_pending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return ok;
}

}  // namespace

PrinterSink::PrinterSink(const MachineConfig& config)
    : file_(config.printer_file), command_(config.printer_command) {}

PrinterSink::~PrinterSink() { close(); }

bool PrinterSink::write(const std::string& bytes) {
  if (!command_.empty()) {
    if (child_ < 0) {
      std::vector<std::string> words = splitWords(command_);
      if (words.empty()) return false;
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return false;
      pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
      }
      if (pid == 0) {
        // The child: the pipe is its input; its own output must not reach
        // the screen the program is drawing.
        ::dup2(fds[0], 0);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
          ::dup2(null, 1);
          ::dup2(null, 2);
        }
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
      }
      ::close(fds[0]);
      fd_ = fds[1];
      child_ = pid;
    }
    if (fd_ < 0) return false;
    return writeToPipe(fd_, bytes);
  }
  if (file_.empty()) return false;
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = writeAllBytes(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

void PrinterSink::endJob() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (child_ > 0) finishing_.push_back(child_);
  child_ = -1;
  reapFinished();
}

void PrinterSink::reapFinished() {
  std::vector<int> still;
  for (int pid : finishing_) {
    int status;
    pid_t r;
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == 0) still.push_back(pid);
  }
  finishing_ = std::move(still);
}

void PrinterSink::close() {
  endJob();
  for (int pid : finishing_) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  finishing_.clear();
}

}  // namespace vx
