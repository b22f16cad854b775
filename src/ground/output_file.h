// The one rule for every file a program or command writes on the host:
//
//  - a regular file (or a link to one) is replaced whole: the new text goes
//    to a temporary made with O_EXCL|O_NOFOLLOW (mkstemp) in the file's own
//    folder, is made safe on the disk and renamed over it, keeping the
//    file's mode (and, where the host lets us, its owner);
//  - anything else (a terminal, a pipe, a FIFO, a device) is written into as
//    it is, never replaced; a folder is refused;
//  - "-" is standard output, and /dev/stdout, /dev/stderr, /dev/fd/N name
//    this run's own descriptors, written into as they were opened;
//  - files named as never to be an output (a catalogue's own) are refused,
//    whatever name or link reaches them;
//  - in a sticky folder that every user may write into (/tmp), a link or
//    file of another user (not the folder's owner) is refused, as the
//    kernel's fs.protected_symlinks and fs.protected_regular have it.
//
// A temporary holds an flock from the moment it has its name until it has
// been renamed into place, so that a run starting meanwhile, which clears
// the temporaries left by a kill, only ever clears one no live run holds.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A new file beside the one it is to replace, under a temporary name.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { drop(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Makes the temporary in folder, locked. False with errno set.
  bool make(const std::string& folder);
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Gives the temporary `mode` (and owner:group when they are not -1 and the
  // host allows), makes it safe, closes it and renames it to target; its
  // lock is let go only after the rename. False with errno set; the
  // temporary is gone then.
  bool putInPlace(const std::string& target, mode_t mode, uid_t owner = static_cast<uid_t>(-1),
                  gid_t group = static_cast<gid_t>(-1));
  // Closes and removes an unfinished temporary.
  void drop();

 private:
  int fd_ = -1;
  int lock_fd_ = -1;  // the same open file as fd_: holds the flock past close(fd_)
  std::string path_;
};

// A link or file at path (st: its lstat) of another user than this run's
// and the folder's owner, in a sticky folder every user may write into
// (/tmp): it may have been planted there for this run, and is neither
// followed nor replaced.
bool plantedInSharedFolder(const std::string& path, const struct stat& st);

// Removes what kills left of temporaries in folder: those no live run holds.
void removeStaleTemporaries(const std::string& folder);

class OutputFile {
 public:
  // The output at path, ready to be written; nullptr with `error` ("PATH:
  // reason") when it is refused or cannot be made. `never`: host paths that
  // are never an output (they need not exist).
  static std::unique_ptr<OutputFile> open(const std::string& path, std::string& error,
                                          const std::vector<std::string>& never = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with error() set when the host refused some of the bytes.
  bool write(std::string_view bytes);
  // Puts a replaced file in place; false with error() set. An output
  // dropped unfinished leaves the file it was to replace as it was.
  bool finish();
  const std::string& error() const { return error_; }
  // A name through which a library that opens its file itself (a PDF
  // writer) writes to this output: the descriptor's entry in /proc.
  std::string writerPath() const;
  // True when a regular file is replaced (false: written into as it is).
  bool replaces() const { return replacing_; }

 private:
  OutputFile() = default;
  bool fail(int error);
  std::string shown_;   // the path as the user gave it, for messages
  std::string target_;  // the file replaced (the end of any links)
  bool replacing_ = false;
  mode_t mode_ = 0644;
  uid_t owner_ = static_cast<uid_t>(-1);
  gid_t group_ = static_cast<gid_t>(-1);
  Replacement temporary_;
  int fd_ = -1;          // written into as it is (not replacing)
  bool own_fd_ = false;  // false for standard output
  bool finished_ = false;
  std::string error_;
};

}  // namespace vx
