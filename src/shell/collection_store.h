// The collection file: one SQLite database holding every image, every
// directory entry of each, and the categories and descriptions given to
// them. Written in WAL mode with a busy timeout, so that two commands at
// once wait for each other; every change is one transaction.
//
// Schema (PRAGMA user_version 1):
//   images(id, path, member, sha1, size, mtime_ns, format, label, serial,
//          disk, state, damage, missing, files, scanned)
//     path: the host path of the image file; member: the name inside an
//     archive ("" for a file of its own); sha1: of the image's bytes, its
//     identity; state: "sound" or "damaged" (damage: what is wrong, one
//     line a fault); missing: 1 when a scan found it gone.
//   files(id, image_id, seq, kind, short_name, long_name, path, long_path,
//         fold, size, date, attributes, first_cluster, crc32, sha1, damage)
//     every directory entry; path: 8.3 names joined by "\"; long_path the
//     long names where there are; fold: the name and long name case-folded
//     for search; date: ISO 8601 or NULL; crc32/sha1 of a sound file's
//     contents, NULL otherwise.
//   descriptions(image_sha1, path, category, description)
//     by the image's SHA-1 and the entry's path ("" for the disk itself),
//     so that an image moved or renamed keeps them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::shell {

constexpr int kCollectionSchema = 1;

// The collection file named by --collection, else collection.db in the
// package folder ($VOLARIX_HOME, else ~/volarix).
std::string collectionPath(const std::string& option);
// The package folder's collection, when the package folder has one.
std::optional<std::string> defaultCollectionIfPresent();

class Statement;

class Collection {
 public:
  enum class Mode { kRead, kWrite };
  // Opens (kWrite: makes it when missing, and its schema). Throws
  // CommandError with the file's name and SQLite's reason.
  Collection(const std::string& path, Mode mode);
  ~Collection();
  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& path() const { return path_; }
  void exec(const std::string& sql);
  // BEGIN IMMEDIATE: the write lock taken now, waiting for another writer.
  void begin();
  void commit();
  void rollback() noexcept;
  [[noreturn]] void fail(const std::string& what) const;

 private:
  void makeSchema();
  void enterWal();
  sqlite3* db_ = nullptr;
  std::string path_;
};

// A prepared statement; bind by position from 1, step, read columns from 0.
class Statement {
 public:
  Statement(const Collection& c, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& bind(int i, std::string_view text);
  Statement& bind(int i, int64_t value);
  Statement& bindNull(int i);
  // True while there is a row; false when done. Throws on an error.
  bool step();
  void run() {
    step();
    reset();
  }
  void reset();
  int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) const;
  // The text of a column, good until the next step or reset.
  std::string_view view(int col) const;
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  sqlite3_stmt* raw() const { return stmt_; }

 private:
  const Collection& c_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace vx::shell
