/*
 * Finds, opens and prepares the SQLite database of the collection, and wraps its prepared
 * statements. Opening checks the path, then the schema version, then switches to WAL and sets the
 * connection's options, and builds the tables last if the version is still 0. A Statement borrows
 * the connection of its Collection, so it has to be destroyed before that Collection. Failures to
 * open, prepare, step or execute come out as CommandError with the file's path in front. Changes
 * of several steps go between begin and commit, with rollback in the handler that catches a throw.
 */
#include "shell/collection_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "shell/catalogue_source.h"
#include "shell/shell_commands.h"

namespace vx::shell {
namespace {

// Run once, inside the transaction of makeSchema: no statement says IF NOT EXISTS, so a second run
// would fail. Entries go with their image by the cascade, but descriptions has no reference to
// images, so its rows outlive the image they were given to.
constexpr const char* kSchema = R"(
CREATE TABLE images(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  member TEXT NOT NULL DEFAULT '',
  sha1 TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  format TEXT NOT NULL,
  label TEXT NOT NULL,
  serial TEXT,
  disk TEXT NOT NULL,
  named TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL,
  damage TEXT NOT NULL DEFAULT '',
  missing INTEGER NOT NULL DEFAULT 0,
  files INTEGER NOT NULL DEFAULT 0,
  scanned TEXT NOT NULL,
  UNIQUE(path, member));
CREATE INDEX images_sha1 ON images(sha1);
CREATE INDEX images_disk ON images(disk);
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL,
  short_name TEXT NOT NULL,
  long_name TEXT NOT NULL,
  path TEXT NOT NULL,
  long_path TEXT NOT NULL,
  fold TEXT NOT NULL,
  size INTEGER NOT NULL,
  date TEXT,
  attributes INTEGER NOT NULL,
  first_cluster INTEGER NOT NULL,
  crc32 TEXT,
  sha1 TEXT,
  damage TEXT NOT NULL DEFAULT '');
CREATE INDEX files_image ON files(image_id, seq);
CREATE TABLE descriptions(
  image_sha1 TEXT NOT NULL,
  path TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(image_sha1, path));
)";

}  // namespace

std::string collectionPath(const std::string& option) {
  if (!option.empty()) return option;
  return packageFolder() + "/collection.db";
}

// With both variables unset or empty there is no folder to look in, and the answer is no
// collection.
std::optional<std::string> defaultCollectionIfPresent() {
  const char* home = std::getenv("VOLARIX_HOME");
  const char* user_home = std::getenv("HOME");
  if ((!home || !*home) && (!user_home || !*user_home)) return std::nullopt;
  const std::string path = collectionPath("");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  return std::nullopt;
}

// A constructor that throws does not run the destructor, so the failing paths below close db_
// themselves.
Collection::Collection(const std::string& path, Mode mode) : path_(path) {
  // No count of SQLite's memory is kept: it would take a lock at every
  // allocation of the one writer.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (mode == Mode::kRead && !exists)
    throw CommandError(path + ": no collection there (volarix scan makes one)");
  if (exists && !S_ISREG(st.st_mode)) throw CommandError(path + ": not a collection file");
  if (!exists) {
    // A bare name such as c.db has an empty parent, meaning the working directory, and skips the
    // check.
    std::error_code ec;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ec))
      throw CommandError(path + ": its folder " + parent.string() + " does not exist");
  }
  // Reading also opens for writing, since the change to WAL writes to the file. Without the CREATE
  // flag, a file deleted since the stat above is not made anew.
  const int flags = mode == Mode::kWrite ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                                         : SQLITE_OPEN_READWRITE;
  // One connection is used by one thread only: SQLite's own locks are not needed.
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite hands back a handle even when opening fails, and the reason lives in it: it is copied
    // before the close.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    throw CommandError(path + ": " + why);
  }
  // Another command writing waits up to a minute for this one, and so on.
  sqlite3_busy_timeout(db_, 60000);
  sqlite3_extended_result_codes(db_, 1);
  try {
    int version = 0;
    {
      // The inner block finalizes this statement before enterWal; one still standing on a row
      // would hold a read lock.
      Statement v(*this, "PRAGMA user_version");
      if (v.step()) version = static_cast<int>(v.integer(0));
    }
    if (version > kCollectionSchema)
      throw CommandError(path + ": made by a later VOLARIX (schema " + std::to_string(version) + ")");
    enterWal();
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, and the cascade from images to files depends on
    // it.
    exec("PRAGMA foreign_keys=ON");
    // The indexes of a large collection are written at random places: a
    // cache of 64 MB keeps them in memory.
    exec("PRAGMA cache_size=-65536");
    // Version 0 is what a new file and another program's database both show; makeSchema tells them
    // apart by looking for tables.
    if (version == 0) {
      if (mode != Mode::kWrite) throw CommandError(path + ": not a VOLARIX collection");
      makeSchema();
    }
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Collection::~Collection() {
  if (db_) sqlite3_close_v2(db_);
}

// The change to WAL of a new file needs a lock that SQLite takes without
// its busy handler: another command opening the same new file at the same
// moment makes it fail at once. It is tried again for as long as the busy
// timeout would wait.
void Collection::enterWal() {
  for (int tries = 0;; ++tries) {
    {
      Statement mode(*this, "PRAGMA journal_mode");
      if (mode.step() && mode.text(0) == "wal") return;
    }
    char* err = nullptr;
    // SQLITE_OK alone does not prove the change, so the mode is read back. Extended codes are on,
    // and the low byte holds the basic code: the mask catches every kind of BUSY and LOCKED.
    const int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc == SQLITE_OK) {
      Statement mode(*this, "PRAGMA journal_mode");
      if (mode.step() && mode.text(0) == "wal") return;
    } else if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
      fail("the collection could not be put in WAL mode");
    }
    // 12000 sleeps of 5 ms make the 60 seconds of the busy timeout.
    if (tries >= 12000) fail("the collection stayed locked");
    ::usleep(5000);
  }
}

void Collection::makeSchema() {
  // The write lock comes before the version is read again, so no other command can build the
  // schema between the check and the CREATE statements. If one already has, the transaction
  // commits with nothing in it.
  begin();
  try {
    // Another command may have made it while this one waited.
    Statement v(*this, "PRAGMA user_version");
    v.step();
    const int64_t version = v.integer(0);
    Statement t(*this, "SELECT count(*) FROM sqlite_master");
    t.step();
    if (version == 0 && t.integer(0) != 0) throw CommandError(path_ + ": not a VOLARIX collection");
    if (version == 0) {
      exec(kSchema);
      // The version is set in the same transaction as the tables, so neither is ever seen without
      // the other.
      exec("PRAGMA user_version=" + std::to_string(kCollectionSchema));
    }
    commit();
  } catch (...) {
    rollback();
    throw;
  }
}

void Collection::fail(const std::string& what) const {
  throw CommandError(path_ + ": " + what + ": " + sqlite3_errmsg(db_));
}

void Collection::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw CommandError(path_ + ": " + why);
  }
}

void Collection::begin() { exec("BEGIN IMMEDIATE"); }
void Collection::commit() { exec("COMMIT"); }
// SQLite may already have rolled back by itself after an error such as a full disk; autocommit is
// then on again and there is nothing to undo.
void Collection::rollback() noexcept {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Statement::Statement(const Collection& c, const char* sql) : c_(c) {
  if (sqlite3_prepare_v2(c.db(), sql, -1, &stmt_, nullptr) != SQLITE_OK) c.fail("a query failed");
}
Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go right after the
  // call.
  sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bind(int i, int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
  return *this;
}
Statement& Statement::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  c_.fail("a change could not be made");
}
// Clearing the bindings makes a parameter left unbound in the next round NULL instead of the last
// round's value.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}
// The text is asked for before its length, so that the length is that of the UTF-8 form. NULL
// gives an empty view, which only isNull tells from an empty text.
std::string_view Statement::view(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  return t ? std::string_view(reinterpret_cast<const char*>(t),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string_view();
}

std::string Statement::text(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}

}  // namespace vx::shell
