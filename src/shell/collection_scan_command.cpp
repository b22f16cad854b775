// volarix scan PATH...: every diskette image under the folders named (and
// every image named) read into the collection. The walk comes first; the
// images whose size and time are those of the collection are passed over;
// the rest are read and hashed on all cores and written by one writer, a
// batch of whole images a transaction, so that a kill leaves the
// collection as it was before or after whole images.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ground/terminal_text.h"
#include "shell/collection_commands.h"
#include "shell/collection_scan.h"
#include "shell/collection_store.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {
namespace fs = std::filesystem;

// Fills the collection from the paths given on the command line, in steps whose order matters.
// Walk gathers candidate files, runScan compares them with the rows known under the same roots,
// and rows of vanished files are marked missing before anything is written, so that Writer can
// hand such a row to the same image under a new path. Worker threads only read and hash; their
// results pass through a bounded queue to the main thread, which alone uses the database.
// Containers wait until the workers are joined, and pruning comes last, once moved images have
// claimed their rows.
struct ScanOptions {
  std::vector<std::string> paths;
  std::string collection;
  bool prune = false;
  int jobs = 0;
};

// A file met by the walk, with the size and time that decide whether it must be read again.
struct Candidate {
  std::string path;
  int64_t size = 0;
  int64_t mtime_ns = 0;
};

// Whole seconds and nanoseconds in one integer: 5 s and 20 ns give 5000000020. The comparison with
// the stored time is exact, so both must be made this way.
int64_t mtimeOf(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// True for the root itself and for what lies below it. The character after the prefix must be a
// slash: "/disks/a.img" is inside "/disks", "/disks2/a.img" is not. A root that ends in a slash,
// as "/" does, needs no further one.
bool inside(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root.back() == '/' || path[root.size()] == '/'));
}

// The walk of one named path: regular files, folders recursively. A
// symbolic link to a folder is followed only when the folder lies inside
// the tree (and is not yet walked); a link to a file inside the tree is
// passed over (the file is met under its own name), one to a file outside
// is read.
class Walk {
 public:
  std::vector<Candidate> found;
  std::vector<std::string> unreadable;  // folders that could not be listed

  // Results in `found` add up over several calls, while the visited folders are forgotten, so
  // overlapping roots give the same path twice; runScan drops the repeats.
  void walk(const std::string& root_path) {
    std::error_code ec;
    // Link targets are compared in resolved form, so the root must be resolved too; otherwise a
    // root reached through a link would seem to hold none of its own targets.
    root_real_ = fs::canonical(root_path, ec).string();
    visited_.clear();
    folder(root_path);
  }

 private:
  // For a link to a file, `st` is that of the target while `path` stays the link's own name.
  void file(const std::string& path, const struct stat& st) {
    found.push_back({path, static_cast<int64_t>(st.st_size), mtimeOf(st)});
  }
  void folder(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    // Device and inode name a folder whatever path led to it. This ends the recursion when a link
    // points back to a folder above it, and lists a folder reached by two names only once, under
    // the name met first.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return;
    std::error_code ec;
    fs::directory_iterator it(path, fs::directory_options::none, ec);
    if (ec) {
      unreadable.push_back(path + ": " + ec.message());
      return;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      names.push_back(it->path().filename().string());
    }
    // A file system lists names in no fixed order; sorting makes the order of the walk, and which
    // of two names of a folder is met first, repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // Joining below "/" with another slash would give "//name", which would not match the same
      // path stored or named elsewhere.
      const std::string p = path == "/" ? "/" + name : path + "/" + name;
      struct stat lst;
      // lstat looks at the entry itself; stat would follow a link and hide that it is one.
      if (::lstat(p.c_str(), &lst) != 0) continue;
      if (S_ISLNK(lst.st_mode)) {
        struct stat tst;
        // A link whose target is gone fails here and is passed over.
        if (::stat(p.c_str(), &tst) != 0) continue;
        const std::string target = fs::canonical(p, ec).string();
        // A target that could not be resolved counts as outside the tree.
        const bool in_tree = !ec && inside(target, root_real_);
        if (S_ISDIR(tst.st_mode) && in_tree)
          folder(p);
        else if (S_ISREG(tst.st_mode) && !in_tree)
          file(p, tst);
        // Links end here, so a link to a folder outside the tree is neither followed nor recorded.
        continue;
      }
      if (S_ISDIR(lst.st_mode))
        folder(p);
      else if (S_ISREG(lst.st_mode))
        file(p, lst);
    }
  }
  std::string root_real_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

// UTC, so the times stored do not depend on the time zone of the machine.
std::string nowIso() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The writer's statements, prepared once.
struct Writer {
  // Must stay the first member: the statements below are prepared from it, and members are
  // initialised in the order they are declared.
  Collection& c;
  Statement find_path{c, "SELECT id, sha1 FROM images WHERE path=?1 AND member=?2"};
  // Finds a row to take over by contents alone. Only missing rows qualify, so a second copy of an
  // image still present gets a row of its own.
  Statement find_missing{c, "SELECT id FROM images WHERE sha1=?1 AND missing=1 LIMIT 1"};
  Statement touch{c, "UPDATE images SET size=?2, mtime_ns=?3, missing=0, scanned=?4 WHERE id=?1"};
  Statement move{c,
                 "UPDATE images SET path=?2, member=?3, size=?4, mtime_ns=?5, missing=0, "
                 "scanned=?6 WHERE id=?1"};
  Statement insert_image{c,
                         "INSERT INTO images(path, member, sha1, size, mtime_ns, format, label, "
                         "serial, disk, state, damage, missing, files, scanned) "
                         "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,0,?12,?13)"};
  Statement update_image{c,
                         "UPDATE images SET sha1=?2, size=?3, mtime_ns=?4, format=?5, label=?6, "
                         "serial=?7, disk=?8, state=?9, damage=?10, missing=0, files=?11, "
                         "scanned=?12 WHERE id=?1"};
  Statement drop_files{c, "DELETE FROM files WHERE image_id=?1"};
  Statement drop_image{c, "DELETE FROM images WHERE id=?1"};
  // Only rows with a member name, so a row for the file itself is left alone.
  Statement archive_gone{c, "UPDATE images SET missing=1 WHERE path=?1 AND member<>''"};
  Statement others_with{c, "SELECT count(*) FROM images WHERE sha1=?1"};
  // OR IGNORE leaves a description where it is when the new identity already has one that it would
  // collide with.
  Statement carry{c, "UPDATE OR IGNORE descriptions SET image_sha1=?2 WHERE image_sha1=?1"};
  Statement insert_file{c,
                        "INSERT INTO files(image_id, seq, kind, short_name, long_name, path, "
                        "long_path, fold, size, date, attributes, first_cluster, crc32, sha1, "
                        "damage) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)"};
  Statement brought{c,
                    "INSERT OR IGNORE INTO descriptions(image_sha1, path, category, description) "
                    "VALUES(?1, ?2, '', ?3)"};
  // Taken once, so all rows written by one scan carry the same time.
  std::string now = nowIso();

  // Adds rows only; a caller that replaces the contents of an image must delete its old file rows
  // first.
  void files(int64_t id, const ImageResult& r) {
    for (const FileRow& f : r.files) {
      insert_file.bind(1, id).bind(2, static_cast<int64_t>(f.seq)).bind(3, f.kind);
      insert_file.bind(4, f.short_name).bind(5, f.long_name).bind(6, f.path);
      insert_file.bind(7, f.long_path).bind(8, f.fold).bind(9, f.size);
      if (f.date.empty())
        insert_file.bindNull(10);
      else
        insert_file.bind(10, f.date);
      insert_file.bind(11, static_cast<int64_t>(f.attributes));
      insert_file.bind(12, static_cast<int64_t>(f.first_cluster));
      // readImage sets both checksums or neither, so testing one is enough. NULL says that the
      // contents could not be had whole.
      if (f.crc32.empty()) {
        insert_file.bindNull(13).bindNull(14);
      } else {
        insert_file.bind(13, f.crc32).bind(14, f.sha1);
      }
      insert_file.bind(15, f.damage);
      insert_file.run();
    }
  }
  // Binds nine parameters in a row, so the SQL of both statements must list these columns in this
  // order. For update_image `first` is 2 and fills ?2 to ?10, leaving ?11 and ?12 to the caller;
  // for insert_image it is 3 and fills ?3 to ?11.
  void bindImage(Statement& s, int first, const ImageResult& r) {
    // sha1, size, mtime, format, label, serial, disk, state, damage from `first` on.
    s.bind(first, r.sha1).bind(first + 1, r.size).bind(first + 2, r.mtime_ns);
    s.bind(first + 3, r.format).bind(first + 4, r.label);
    if (r.serial.empty())
      s.bindNull(first + 5);
    else
      s.bind(first + 5, r.serial);
    s.bind(first + 6, r.disk).bind(first + 7, r.state).bind(first + 8, r.damage);
  }

  // Brings the rows of one image up to date by one of four ways: same path and contents, same path
  // with new contents, a missing image met elsewhere, or a new image. Must run inside a
  // transaction, as one call changes several tables.
  void write(const ImageResult& r) {
    // An archive read again: what it no longer holds is missing, what it
    // holds is written back below.
    if (r.archive_first) archive_gone.bind(1, r.path).run();
    // Path and member together name an image, so two diskettes in one archive have separate rows.
    find_path.bind(1, r.path).bind(2, r.member);
    int64_t id = -1;
    std::string old_sha1;
    if (find_path.step()) {
      id = find_path.integer(0);
      old_sha1 = find_path.text(1);
    }
    // The values are copied out before the reset, which frees the statement for the next image.
    find_path.reset();
    if (!r.diskette) {
      // What was an image there is one no more; one that could not be read
      // now stays as it was.
      if (id >= 0 && !r.unreadable) {
        drop_files.bind(1, id).run();
        drop_image.bind(1, id).run();
      }
      return;
    }
    // Same contents: the file rows still hold, and only size, time and the missing mark need
    // renewing. This also brings back the members that archive_gone has just marked.
    if (id >= 0 && old_sha1 == r.sha1) {
      touch.bind(1, id).bind(2, r.size).bind(3, r.mtime_ns).bind(4, now).run();
    } else if (id >= 0) {
      drop_files.bind(1, id).run();
      update_image.bind(1, id);
      bindImage(update_image, 2, r);
      update_image.bind(11, static_cast<int64_t>(r.files.size())).bind(12, now).run();
      files(id, r);
      // The descriptions of the disk's files go with its new contents,
      // unless another image still has the old ones.
      others_with.bind(1, old_sha1);
      // Counted after the update, when this row no longer has the old identity; a count of 0
      // therefore means that no other row has it. Counted earlier, the row would find itself and
      // the descriptions would never be carried.
      others_with.step();
      const bool alone = others_with.integer(0) == 0;
      others_with.reset();
      if (alone) carry.bind(1, old_sha1).bind(2, r.sha1).run();
    } else {
      // Works across paths because runScan marks vanished files before any write, and archive_gone
      // does so for a member renamed within its archive.
      find_missing.bind(1, r.sha1);
      int64_t moved = -1;
      if (find_missing.step()) moved = find_missing.integer(0);
      find_missing.reset();
      if (moved >= 0) {
        // The row keeps its id, so the file rows that refer to it stay valid and are not written
        // again.
        move.bind(1, moved).bind(2, r.path).bind(3, r.member).bind(4, r.size);
        move.bind(5, r.mtime_ns).bind(6, now).run();
        id = moved;
      } else {
        insert_image.bind(1, r.path).bind(2, r.member);
        bindImage(insert_image, 3, r);
        insert_image.bind(12, static_cast<int64_t>(r.files.size())).bind(13, now).run();
        // Must be read before files() runs, since each file row inserted changes the last row id.
        id = sqlite3_last_insert_rowid(c.db());
        files(id, r);
      }
    }
    // Comes after the carrying over, so descriptions already held for this identity win and those
    // from the disk's own files only fill gaps.
    for (const auto& [path, text] : r.brought) brought.bind(1, r.sha1).bind(2, path).bind(3, text).run();
  }
};

// Minutes and seconds, rounded to the nearest second: 125.4 gives "2:05" and 59.6 gives "1:00".
std::string clock(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

int runScan(const ScanOptions& options) {
  const std::string collection = collectionPath(options.collection);
  // A named path that cannot be used turns this to kExitError, but the other paths are still
  // scanned.
  int status = kExitDone;
  Walk walk;
  std::vector<std::string> roots;
  for (const std::string& named : options.paths) {
    std::error_code ec;
    const std::string abs = fs::absolute(named, ec).lexically_normal().string();
    // Normalising can leave a trailing slash; it is cut so that paths joined below the root and
    // the prefix test agree with the paths stored. "/" itself is kept.
    std::string path = abs;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      std::cerr << "volarix scan: " << named << ": " << std::strerror(errno) << "\n";
      status = kExitError;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (::access(path.c_str(), R_OK | X_OK) != 0) {
        std::cerr << "volarix scan: " << named << ": " << std::strerror(errno) << "\n";
        status = kExitError;
        continue;
      }
      walk.walk(path);
    } else if (S_ISREG(st.st_mode)) {
      if (::access(path.c_str(), R_OK) != 0) {
        std::cerr << "volarix scan: " << named << ": " << std::strerror(errno) << "\n";
        status = kExitError;
        continue;
      }
      walk.found.push_back({path, static_cast<int64_t>(st.st_size), mtimeOf(st)});
    } else {
      std::cerr << "volarix scan: " << named << ": not a file or folder\n";
      status = kExitError;
      continue;
    }
    // Only usable paths become roots. A folder that cannot be reached, such as one on an unmounted
    // disk, thus does not get its images marked missing.
    roots.push_back(path);
  }
  // Named paths that are none: nothing is made or changed.
  if (roots.empty()) return status;
  Collection c(collection, Collection::Mode::kWrite);

  // What the collection knows of the paths walked.
  struct Known {
    int64_t id, size, mtime_ns;
    bool missing;
  };
  std::map<std::string, Known> known;
  {
    // An archive's images share its file's size and time; it is missing
    // only when all of them are.
    Statement q(c, "SELECT min(id), path, max(size), max(mtime_ns), min(missing) FROM images "
                   "GROUP BY path");
    while (q.step()) {
      std::string p = q.text(1);
      bool under = false;
      // Rows outside the roots are left out, or scanning one folder would mark the images of all
      // others as gone.
      for (const std::string& r : roots) under = under || inside(p, r);
      if (under) known[p] = {q.integer(0), q.integer(2), q.integer(3), q.integer(4) != 0};
    }
  }
  std::vector<Candidate> todo;
  std::set<std::string> seen;
  size_t unchanged = 0;
  for (const Candidate& f : walk.found) {
    // Entered before the test for changes, so unchanged files too count as seen and are not marked
    // missing below.
    if (!seen.insert(f.path).second) continue;
    auto it = known.find(f.path);
    // A row marked missing is read again even when size and time agree, which lets the writer
    // clear the mark.
    if (it != known.end() && !it->second.missing && it->second.size == f.size &&
        it->second.mtime_ns == f.mtime_ns) {
      ++unchanged;
      continue;
    }
    // Files that gave no diskette have no row to compare with, so they come here again on each
    // scan.
    todo.push_back(f);
  }
  // Those gone are marked missing (or, with --prune, taken out) first: an
  // image met again under another name then takes its old row over.
  size_t gone = 0, pruned = 0;
  c.begin();
  try {
    Statement mark(c, "UPDATE images SET missing=1 WHERE path=?1");
    for (const auto& [p, k] : known)
      if (!seen.count(p) && !k.missing) {
        mark.bind(1, p).run();
        ++gone;
      }
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }

  const bool terminal = ::isatty(2);
  const unsigned hw = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the number is not known; two workers are used then.
  const int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(hw ? hw : 2);
  std::mutex mu;
  std::condition_variable ready, room;
  std::deque<std::vector<ImageResult>> queue;  // the images of one file each
  // Bounds the results held in memory when reading outruns writing: with 8 jobs, 32 files may
  // wait.
  const size_t kQueue = static_cast<size_t>(jobs) * 4;
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back([&] {
      while (true) {
        const size_t i = next.fetch_add(1);
        if (i >= todo.size()) return;
        std::vector<ImageResult> rs;
        try {
          if (needsChildProcess(todo[i].path, static_cast<uint64_t>(todo[i].size))) {
            // Only a placeholder is queued, with what readImages will need later.
            ImageResult later;
            later.path = todo[i].path;
            later.size = todo[i].size;
            later.mtime_ns = todo[i].mtime_ns;
            later.deferred = true;
            rs = {std::move(later)};
          } else {
            rs = readImages(todo[i].path, todo[i].size, todo[i].mtime_ns);
          }
        } catch (const std::exception& e) {
          // An exception leaving a thread would end the program. It becomes a result instead,
          // which also keeps one queue entry for each file, the number the main loop waits for.
          ImageResult r;
          r.path = todo[i].path;
          r.unreadable = true;
          r.problem = e.what();
          rs = {std::move(r)};
        }
        std::unique_lock<std::mutex> lock(mu);
        // Waits with the lock released; the main loop signals `room` after each entry it takes.
        room.wait(lock, [&] { return queue.size() < kQueue; });
        queue.push_back(std::move(rs));
        ready.notify_one();
      }
    });

  Writer w{c};
  size_t done = 0, images = 0, files = 0, passed = 0, unreadable = 0;
  std::vector<std::string> damaged, cannot, empty_archives;
  const auto start = std::chrono::steady_clock::now();
  auto last_shown = start - std::chrono::seconds(1);  // the first image is shown at once
  std::string write_error;
  std::vector<ImageResult> batch;
  // Writes the batch in one transaction. After a failed write later batches are dropped, but the
  // main loop goes on emptying the queue, since workers waiting for room could otherwise never be
  // joined. Batches committed before stay.
  auto flush = [&] {
    if (batch.empty() || !write_error.empty()) {
      batch.clear();
      return;
    }
    try {
      c.begin();
      for (const ImageResult& r : batch) w.write(r);
      c.commit();
    } catch (const std::exception& e) {
      c.rollback();
      write_error = e.what();
    }
    batch.clear();
  };
  auto batch_started = std::chrono::steady_clock::now();
  // The images of one file go into one batch: an archive is written whole.
  auto take = [&](std::vector<ImageResult>& rs) {
    // The age of a batch counts from its first image, not from the last flush.
    if (batch.empty()) batch_started = std::chrono::steady_clock::now();
    for (ImageResult& r : rs) {
      const std::string shown = r.member.empty() ? r.path : r.path + ":" + r.member;
      if (r.diskette) {
        ++images;
        files += r.files.size();
        if (r.state == "damaged") {
          // Damage holds one line for each fault; only the first is shown. With a single line,
          // find gives npos and substr takes all of it.
          std::string first = r.damage.substr(0, r.damage.find('\n'));
          damaged.push_back(shown + ": " + first);
        }
      } else if (r.unreadable) {
        ++unreadable;
        cannot.push_back(shown + ": " + r.problem);
      } else {
        ++passed;
        if (r.empty_archive) empty_archives.push_back(shown + ": " + r.problem);
      }
      // Moves the result away, so whatever the summary needs must be read from it above.
      batch.push_back(std::move(r));
    }
  };
  std::vector<ImageResult> later;  // containers, read after the threads
  while (done < todo.size()) {
    std::vector<ImageResult> rs;
    {
      std::unique_lock<std::mutex> lock(mu);
      ready.wait(lock, [&] { return !queue.empty(); });
      rs = std::move(queue.front());
      queue.pop_front();
      room.notify_one();
    }
    ++done;
    if (rs.size() == 1 && rs.front().deferred)
      later.push_back(std::move(rs.front()));
    else
      take(rs);
    const auto now = std::chrono::steady_clock::now();
    // The size is checked between files only: 63 waiting images and an archive of 10 make one
    // transaction of 73.
    if (batch.size() >= 64 || now - batch_started > std::chrono::milliseconds(500)) flush();
    if (terminal && now - last_shown > std::chrono::milliseconds(100)) {
      last_shown = now;
      const double secs = std::chrono::duration<double>(now - start).count();
      // With 200 of 1000 files done in 4 s the rate is 50 a second, and the 800 left show as
      // "0:16".
      const double rate = secs > 0 ? static_cast<double>(done) / secs : 0;
      const double left = rate > 0 ? static_cast<double>(todo.size() - done) / rate : 0;
      std::fprintf(stderr, "\r\x1b[Kscan: %zu of %zu images, %zu files, %.0f images/s, %s left",
                   done, todo.size(), files, rate, clock(left).c_str());
    }
  }
  flush();
  // The queue has been emptied, so no worker is still waiting for room and each one returns at its
  // next index.
  for (std::thread& t : workers) t.join();
  // No other thread runs now: the containers' children are started.
  for (const ImageResult& l : later) {
    std::vector<ImageResult> rs;
    try {
      // The same call the workers make, now on the main thread.
      rs = readImages(l.path, l.size, l.mtime_ns);
    } catch (const std::exception& e) {
      ImageResult r;
      r.path = l.path;
      r.unreadable = true;
      r.problem = e.what();
      rs = {std::move(r)};
    }
    take(rs);
    if (batch.size() >= 64) flush();
  }
  flush();
  if (terminal) std::fprintf(stderr, "\r\x1b[K");
  // Thrown only after the workers are joined, as destroying a running thread object would end the
  // program. Pruning is skipped as well.
  if (!write_error.empty())
    throw CommandError("the collection could not be written: " + write_error);

  // Runs after all writes: an image that moved has taken over its row by now and is no longer
  // missing, so it keeps its id.
  if (options.prune) {
    c.begin();
    try {
      Statement q(c, "SELECT id, path FROM images WHERE missing=1");
      Statement drop_files(c, "DELETE FROM files WHERE image_id=?1");
      Statement drop(c, "DELETE FROM images WHERE id=?1");
      // The ids are gathered first, so that rows are not deleted from the table while the query
      // still steps through it.
      std::vector<int64_t> ids;
      while (q.step()) {
        bool under = false;
        for (const std::string& root : roots) under = under || inside(q.text(1), root);
        if (under) ids.push_back(q.integer(0));
      }
      for (int64_t id : ids) {
        drop_files.bind(1, id).run();
        drop.bind(1, id).run();
      }
      pruned = ids.size();
      c.commit();
    } catch (...) {
      c.rollback();
      throw;
    }
  }
  size_t missing_now = 0;
  {
    // Counts the whole collection, not only the roots, so it can exceed the number gone in this
    // scan.
    Statement q(c, "SELECT count(*) FROM images WHERE missing=1");
    q.step();
    missing_now = static_cast<size_t>(q.integer(0));
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string summary = "volarix scan: " + std::to_string(images) + " images read (" +
                        std::to_string(files) + " files), " + std::to_string(unchanged) +
                        " unchanged, " + std::to_string(passed) + " files passed over (no diskette)";
  if (unreadable) summary += ", " + std::to_string(unreadable) + " could not be read";
  summary += ", " + std::to_string(damaged.size()) + " damaged";
  if (gone) summary += ", " + std::to_string(gone) + " gone";
  if (options.prune) summary += ", " + std::to_string(pruned) + " pruned";
  else if (missing_now) summary += "; " + std::to_string(missing_now) + " missing in the collection (--prune takes them out)";
  char tail[64];
  std::snprintf(tail, sizeof tail, " in %.1f s", secs);
  std::cerr << summary << tail << "\n";
  for (const std::string& d : damaged) std::cerr << "  damaged: " << d << "\n";
  for (const std::string& d : cannot) std::cerr << "  not read: " << d << "\n";
  // The archives passed over are named, since one may be thought to hold
  // diskettes; a few of them, the rest counted.
  constexpr size_t kArchivesNamed = 5;
  // Of 8 such archives, 5 are named and the line below counts 3 more.
  for (size_t i = 0; i < empty_archives.size() && i < kArchivesNamed; ++i)
    std::cerr << "  passed over: " << terminalText(empty_archives[i]) << "\n";
  if (empty_archives.size() > kArchivesNamed)
    std::cerr << "  passed over: " << empty_archives.size() - kArchivesNamed
              << " more archives that hold no diskette image\n";
  for (const std::string& d : walk.unreadable) std::cerr << "  not read: " << d << "\n";
  return status;
}

}  // namespace

// Only sets the command up; the scan runs from the callback during parsing. `status` is held by
// reference and must still exist then.
void addScanCommand(CLI::App& app, int& status) {
  // Shared, because the parser fills the options after this function has returned; the copy in the
  // callback keeps them alive.
  auto options = std::make_shared<ScanOptions>();
  CLI::App* cmd = app.add_subcommand(
      "scan", "Read every diskette image under the folders named into the collection");
  cmd->add_option("PATH", options->paths, "Folders (walked recursively) and images")
      ->required()
      ->type_name("PATH");
  addCollectionOption(*cmd, options->collection);
  cmd->add_flag("--prune", options->prune,
                "Take the images that are gone out of the collection (else they are marked missing)");
  // The range refuses 0 from the user, so 0 in runScan means that the option was not given.
  cmd->add_option("--jobs", options->jobs, "Images read at once (all cores unless told)")
      ->check(CLI::Range(1, 256));
  cmd->callback([options, &status] { status = runScan(*options); });
}

}  // namespace vx::shell
