// libdsk (Debian: libdsk4-dev) runs in a child process of its own, so that a
// damaged container that makes it crash, hang or write without end costs
// the child only, never the program and its screen; the child works in a
// scratch folder of TMPDIR that the start of a later run clears when a kill
// left it behind.
#pragma once

#include <functional>
#include <string>

namespace vx {

// The bounds of libdsk's child process: no file it writes may grow past
// kLibdskFileLimit (a container of the largest diskette, 2.88 MB, with its
// headers fits well), and it may work kLibdskSeconds at most. A container
// file larger than the limit is refused before libdsk sees it.
constexpr long long kLibdskFileLimit = 8LL * 1024 * 1024;
constexpr int kLibdskSeconds = 20;

// Runs fn in a child process of its own: the bounds above, TMPDIR set to
// `scratch` (the folder of its scratch files, "" to leave it), killed when
// the program ends. Gives "" when the child answered (fn's result in
// `answer`), else why it did not ("libdsk failed on it (it took more than
// 20 seconds)").
std::string runLibdskChild(const std::function<std::string()>& fn, std::string& answer,
                           const std::string& scratch, int seconds = kLibdskSeconds);

// At a start: the scratch folders (and files) "vx-container-*" in TMPDIR
// that a run killed while it used them left behind. Those in use by a run
// are held and stay.
void removeStaleContainerScratch();

// TMPDIR, else /tmp.
std::string tempFolder();

// The scratch folder of one use of libdsk, in TMPDIR: the private copy of
// the container and whatever libdsk writes (the child's TMPDIR is this
// folder). Held from the moment it is made while it is in use (see
// ground/held_files.h), so that the start of another run, which removes
// the scratch folders of runs that were killed, leaves it alone; removed
// with all it holds when it goes out of scope.
struct ScratchFolder {
  std::string path;
  int lock_fd = -1;
  ScratchFolder();
  ~ScratchFolder();
  bool ok() const { return !path.empty(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace vx
