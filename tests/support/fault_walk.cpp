/*
 * Replays a writer with one planned fault at a time and hands each outcome to a check. A first run
 * without a fault counts the calls, and those counts decide how many faulty runs follow. The
 * folder helpers turn files into a map of path to bytes and back, which gives the reset between
 * runs. The recovery walk builds on both: it saves the starting state, checks the order of calls
 * in a faultless recovery from its log, walks the recovery, and puts the starting state back.
 */
#include "support/fault_walk.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "support/test_support.h"

namespace vxtest {

using vx::FaultInjector;
using vx::FaultOp;

FaultWalk walkFaultPoints(const std::function<void()>& reset,
                          const std::function<void()>& action,
                          const std::function<void(const FaultPoint&)>& check) {
  FaultWalk walk;
  reset();
  {
    FaultInjector count;
    action();
    walk.clean = count.counts();
  }
  auto run = [&](const std::string& what, const std::function<void(FaultInjector&)>& arm) {
    reset();
    FaultPoint point;
    point.what = what;
    {
      FaultInjector f;
      arm(f);
      action();
      point.cut = f.cutOff();
      // Read while the injector still exists. A cut counts as fired too, so fired without cut
      // means that a call failed and the action went on.
      point.fired = f.faultHappened() || f.cutOff();
    }
    ++walk.points;
    check(point);
  };
  for (int n = 1; n <= walk.clean.changes; ++n)
    run("cut after change " + std::to_string(n), [n](FaultInjector& f) { f.cutAfterChange(n); });
  for (int n = 1; n <= walk.clean.writes; ++n) {
    run("write " + std::to_string(n) + ": ENOSPC", [n](FaultInjector& f) {
      f.failAt(FaultOp::Write, n, ENOSPC, {.sticky = true, .partial = true});
    });
    run("write " + std::to_string(n) + ": EIO",
        [n](FaultInjector& f) { f.failAt(FaultOp::Write, n, EIO); });
  }
  const std::pair<FaultOp, const char*> others[] = {
      {FaultOp::Sync, "fsync"}, {FaultOp::Rename, "rename"}, {FaultOp::Close, "close"}};
  for (auto [op, name] : others) {
    // The last branch is the fallback: another operation added to the table would be walked with
    // the count of closes unless it gets its own case here.
    int count = op == FaultOp::Sync     ? walk.clean.syncs
                : op == FaultOp::Rename ? walk.clean.renames
                                        : walk.clean.closes;
    for (int n = 1; n <= count; ++n)
      run(std::string(name) + " " + std::to_string(n) + ": EIO",
          [op, n](FaultInjector& f) { f.failAt(op, n, EIO); });
  }
  // With 3 changes, 2 writes and one each of sync, rename and close, points is 3 + 2*2 + 3 = 10.
  return walk;
}

namespace {

// The regular files of the folders (no subfolders).
std::vector<std::string> filesIn(const std::vector<std::string>& dirs) {
  std::vector<std::string> paths;
  for (const std::string& dir : dirs) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const std::string path = dir + "/" + e->d_name;
      struct stat st;
      // lstat does not follow links, so a symbolic link is left out even when it points to a
      // regular file.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(path);
    }
    ::closedir(d);
  }
  return paths;
}

}  // namespace

FolderFiles saveFolders(const std::vector<std::string>& dirs) {
  FolderFiles files;
  for (const std::string& path : filesIn(dirs)) files[path] = readHostFile(path);
  return files;
}

void restoreFolders(const std::vector<std::string>& dirs, const FolderFiles& files) {
  // Files that appeared since the save go first; the saved ones are then rewritten whole, which
  // also brings back those deleted meanwhile.
  for (const std::string& path : filesIn(dirs))
    if (!files.count(path)) std::remove(path.c_str());
  for (const auto& [path, bytes] : files) writeHostFile(path, bytes);
}

int walkRecovery(const std::vector<std::string>& dirs, const std::function<void()>& recover,
                 const std::vector<std::function<void()>>& changes,
                 const std::function<void(const FaultPoint&, int change)>& check) {
  const FolderFiles left = saveFolders(dirs);
  {
    // What the recovery writes is safe on the disk before it removes or
    // renames anything (a note forgotten, a copy put in its place), so that
    // a power cut never keeps the later step and loses the earlier one.
    FaultInjector log;
    recover();
    // "pwrite A", "unlink B" is reported, while "pwrite A", "fsync A", "unlink B" passes.
    std::set<std::string> unsynced;
    for (const std::string& line : log.log()) {
      const size_t space = line.find(' ');
      const std::string op = line.substr(0, space), file = line.substr(space + 1);
      if (op == "pwrite" || op == "write" || op == "ftruncate") {
        unsynced.insert(file);
      } else if (op == "fsync") {
        unsynced.erase(file);
      } else if ((op == "unlink" || op == "rename") && !unsynced.empty()) {
        ADD_FAILURE() << "the recovery's \"" << line << "\" comes before "
                      << *unsynced.begin() << " is synced";
      }
    }
  }
  restoreFolders(dirs, left);
  const FaultWalk walk = walkFaultPoints(
      [&] { restoreFolders(dirs, left); }, recover,
      [&](const FaultPoint& p) {
        // Must be taken before the recovery below alters what the cut run left. It stays empty
        // when no change will be tried from it.
        const FolderFiles cut = changes.empty() || !p.cut ? FolderFiles{} : saveFolders(dirs);
        recover();
        check(p, 0);
        for (size_t i = 0; p.cut && i < changes.size(); ++i) {
          restoreFolders(dirs, cut);
          changes[i]();
          check(p, static_cast<int>(i) + 1);
        }
      });
  restoreFolders(dirs, left);
  return walk.points;
}

}  // namespace vxtest
