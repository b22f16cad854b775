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

#include <cstring>
#include <vector>

#include "platform/drives.h"

namespace vx {
namespace {

// The variable quote holds the quote character now open, or 0. in_word is kept apart from word so
// that '' still makes an empty argument: lpr -o '' gives three words, the last one empty. A quote
// left open runs to the end of the line and its word is kept.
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

// A write may take just part of the bytes, so the rest is offered again from done. On an error,
// errno is left as the failing write set it, and callers read it.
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
  // A SIGPIPE already pending before the write is not ours, so it is left in place.
  bool was_pending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  bool ok = writeAllBytes(fd, bytes);
  // This must happen while SIGPIPE is still blocked: once the old mask is back, a pending one
  // would be delivered. The zero timeout makes the call a poll.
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

// A command, when set, wins over the file. It is started by the first write of a job, and later
// writes feed the same process until endJob.
bool PrinterSink::write(const std::string& bytes) {
  if (!command_.empty()) {
    const std::string who = "printer command \"" + command_ + "\"";
    if (child_.pid < 0) {
      std::vector<std::string> words = splitWords(command_);
      if (words.empty()) return false;
      int fds[2], errs[2];
      // O_CLOEXEC matters here: a command that kept a copy of the pipe's write end would never see
      // the end of its input.
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (problem_.empty()) problem_ = who + ": " + std::strerror(errno);
        return false;
      }
      // The child writes its errno here when the command cannot be started;
      // a successful exec closes it empty.
      if (::pipe2(errs, O_CLOEXEC) != 0) {
        if (problem_.empty()) problem_ = who + ": " + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
      }
      pid_t pid = ::fork();
      if (pid < 0) {
        if (problem_.empty()) problem_ = who + ": " + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(errs[0]);
        ::close(errs[1]);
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
        // Saved at once, since the next call may change errno.
        int err = errno;
        [[maybe_unused]] ssize_t n = ::write(errs[1], &err, sizeof err);
        ::_exit(127);
      }
      ::close(fds[0]);
      ::close(errs[1]);
      // With the parent's copies of the child's ends closed, a write fails once the command is
      // gone, and a read of the error pipe can reach its end.
      fd_ = fds[1];
      child_ = Job{pid, errs[0]};
    }
    if (fd_ < 0) return false;
    // A failure here sets no problem_; the reason is found in noteEnded when the command is
    // reaped.
    return writeToPipe(fd_, bytes);
  }
  if (file_.empty()) return false;
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (problem_.empty()) problem_ = shownHostPath(file_) + ": " + std::strerror(errno);
    return false;
  }
  bool ok = writeAllBytes(fd, bytes);
  if (!ok && problem_.empty()) problem_ = shownHostPath(file_) + ": " + std::strerror(errno);
  // An error may show up as late as the close; it counts as a failed write too.
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (problem_.empty()) problem_ = shownHostPath(file_) + ": " + std::strerror(errno);
  }
  return ok;
}

// Resetting child_ is what makes the next write start the command afresh.
void PrinterSink::endJob() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (child_.pid > 0) finishing_.push_back(child_);
  child_ = Job{};
  reapFinished();
}

void PrinterSink::noteEnded(Job& job, int status) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(job.exec_error_fd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(job.exec_error_fd);
  job.exec_error_fd = -1;
  // Checked after the pipe is read and closed, so the descriptor is released even when an earlier
  // failure is kept.
  if (!problem_.empty()) return;
  const std::string who = "printer command \"" + command_ + "\"";
  // Tested before the exit status: a child that could not exec also exits with 127, which would
  // hide the real reason.
  if (n == static_cast<ssize_t>(sizeof err))
    problem_ = who + ": " + std::strerror(err);
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    problem_ = who + " ended with status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    problem_ = who + " was ended by signal " + std::to_string(WTERMSIG(status));
}

void PrinterSink::reapFinished() {
  std::vector<Job> still;
  for (Job& job : finishing_) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(job.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // 0 means still running. If waitpid fails, the job is dropped with no outcome noted.
    if (r == 0)
      still.push_back(job);
    else if (r == job.pid)
      noteEnded(job, status);
    else if (job.exec_error_fd >= 0)
      ::close(job.exec_error_fd);
  }
  finishing_ = std::move(still);
}

// Polls every 10 ms, so 5000 means up to 500 sleeps. A command still running then stays in
// finishing_, and a later call can report it.
std::string PrinterSink::finishJob(int wait_ms) {
  endJob();
  for (int waited = 0; !finishing_.empty() && waited < wait_ms; waited += 10) {
    timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    reapFinished();
  }
  std::string problem = std::move(problem_);
  problem_.clear();
  return problem;
}

// Unlike finishJob this waits without a limit, and so does the destructor. Failures found here
// stay in problem_ for a later finishJob.
void PrinterSink::close() {
  endJob();
  for (Job& job : finishing_) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(job.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == job.pid)
      noteEnded(job, status);
    else if (job.exec_error_fd >= 0)
      ::close(job.exec_error_fd);
  }
  finishing_.clear();
}

}  // namespace vx
