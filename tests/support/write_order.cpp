/*
 * Replays a log of file calls and reports where their order would let a power cut leave the record
 * files, index, note and diskette at odds. Each line is parsed into a call, which updates sets of
 * unsynced and placed files and flags for folder entries not yet synced. The rules are tested
 * against that state as it stands at the line, so the order of updates and tests matters. Waits
 * for a key are checked between lines. Faults are gathered as text and the replay goes on, so one
 * log can yield several.
 */
#include "support/write_order.h"

#include <algorithm>
#include <set>

namespace vxtest {

namespace {

// One logged call: its kind and the files it changes.
struct Call {
  std::string kind;  // "write", "fsync", "rename", "unlink", ...
  std::string name;  // the file (for a rename: the one renamed)
  std::string to;    // a rename's new name
};

// "rename A.TMP -> A.DTA" gives kind "rename", name "A.TMP" and to "A.DTA". A line without a blank
// gives only a kind.
Call parse(const std::string& line) {
  Call c;
  const size_t space = line.find(' ');
  c.kind = line.substr(0, space);
  if (space == std::string::npos) return c;
  std::string rest = line.substr(space + 1);
  if (c.kind == "pwrite") c.kind = "write";
  if (c.kind == "rename") {
    const size_t arrow = rest.find(" -> ");
    c.name = rest.substr(0, arrow);
    c.to = arrow == std::string::npos ? "" : rest.substr(arrow + 4);
  } else {
    c.name = rest;
  }
  return c;
}

bool among(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

WriteOrderCheck checkWriteOrder(const std::vector<std::string>& log,
                                const std::vector<size_t>& key_waits,
                                const WriteOrderNames& names) {
  WriteOrderCheck out;
  std::set<std::string> unsynced;  // written since their last sync
  std::set<std::string> placed;    // made or put in place by this run
  bool index_placed = false;
  // A rename or removal in a folder not yet made safe by a sync of it.
  bool records_entry_unsynced = false, note_entry_unsynced = false,
       diskette_entry_unsynced = false;
  // When the diskette was changed before this log began, the note rules for its first change are
  // skipped, and a record change counts as following it from the start.
  bool diskette_changed = names.diskette_changed_before;
  bool records_changed_since_diskette = false;
  size_t next_wait = 0;

  // Takes a zero-based index and reports it counting from 1; an index equal to the log's size
  // stands for the end of the run.
  auto fault = [&](size_t at, const std::string& what) {
    out.faults.push_back("log line " + std::to_string(at + 1) + " \"" +
                         (at < log.size() ? log[at] : std::string("(end)")) + "\": " + what);
  };
  auto recordsUnsynced = [&]() -> std::string {
    for (const std::string& r : names.records)
      if (unsynced.count(r)) return r;
    return "";
  };
  // The waits for a key before line `at`.
  auto checkWaits = [&](size_t at) {
    // A wait value is the number of log lines before it: 3 is checked after three lines took
    // effect and before the fourth. The values must ascend, since next_wait only moves forward.
    for (; next_wait < key_waits.size() && key_waits[next_wait] <= at; ++next_wait) {
      ++out.key_waits;
      const std::string r = recordsUnsynced();
      if (!r.empty())
        out.faults.push_back("after log line " + std::to_string(at) +
                             ": a key is waited for while " + r + " holds bytes not synced");
    }
  };
  // Runs once for each name a call touches, so a rename between two names in the same list adds 2
  // to that list's count.
  auto changes = [&](size_t at, const std::string& file) {
    if (among(names.records, file)) {
      ++out.record_changes;
      // Only the first record file is held to this rule. front() is reached only after the name
      // was found in the list, so the list is not empty here.
      if (index_placed && file == names.records.front())
        fault(at, file + " changes after the index that counts its records took its place");
      if (diskette_changed) records_changed_since_diskette = true;
    }
    if (among(names.diskette, file)) {
      // Only the first diskette change is tested for the note, and at most one of the three faults
      // is reported.
      if (!diskette_changed) {
        if (names.note.empty() || !placed.count(names.note))
          fault(at, "the diskette changes before the note of the change is in place");
        else if (unsynced.count(names.note))
          fault(at, "the diskette changes before the note of the change is synced");
        else if (note_entry_unsynced)
          fault(at, "the diskette changes before the note's place is synced in " +
                        names.catalogue_folder);
      }
      diskette_changed = true;
      ++out.diskette_changes;
    }
    if (!names.index.empty() && file == names.index) {
      ++out.index_placements;
      const std::string r = recordsUnsynced();
      if (!r.empty())
        fault(at, "the index takes its place while " + r + " holds bytes not synced");
      // Renaming the waiting file away takes it out of placed, so this fires only while that
      // rename is still to come.
      if (!names.pending_records.empty() && placed.count(names.pending_records))
        fault(at, "the index takes its place while the new record file still waits as " +
                      names.pending_records);
      if (records_entry_unsynced)
        fault(at, "the index takes its place before the record file's own is synced in " +
                      names.catalogue_folder);
      index_placed = true;
    }
  };

  for (size_t i = 0; i < log.size(); ++i) {
    checkWaits(i);
    // Lines starting with "--" are not calls and change no state, but they count in the line
    // numbers and the waits before them are still checked.
    if (log[i].rfind("--", 0) == 0) continue;
    const Call c = parse(log[i]);
    if (c.kind == "write" || c.kind == "ftruncate") {
      unsynced.insert(c.name);
      changes(i, c.name);
    } else if (c.kind == "fsync") {
      unsynced.erase(c.name);
      // Folder syncs are logged like file syncs, with the folder as the name. One sync of the
      // catalogue folder settles both the record file's entry and the note's.
      if (!names.catalogue_folder.empty() && c.name == names.catalogue_folder)
        records_entry_unsynced = note_entry_unsynced = false;
      if (!names.diskette_folder.empty() && c.name == names.diskette_folder)
        diskette_entry_unsynced = false;
    } else if (c.kind == "create") {
      placed.insert(c.name);
      changes(i, c.name);
    } else if (c.kind == "rename") {
      const bool dirty = unsynced.count(c.name) > 0;
      if (dirty) fault(i, c.name + " takes the place of " + c.to + " with bytes not synced");
      changes(i, c.name);
      unsynced.erase(c.name);
      placed.erase(c.name);
      // Unsynced bytes move with the file: after a write to A.TMP and a rename to A.DTA without a
      // sync, A.DTA stays unsynced until its own fsync. A synced file clears the mark, as the
      // bytes it replaced no longer matter.
      if (dirty) unsynced.insert(c.to);
      else unsynced.erase(c.to);
      placed.insert(c.to);
      if (c.to == names.note) ++out.note_placements;
      // Without a folder name no sync could clear these flags, so they are not raised.
      if (!names.catalogue_folder.empty()) {
        if (among(names.records, c.to)) records_entry_unsynced = true;
        if (c.to == names.note) note_entry_unsynced = true;
      }
      if (!names.diskette_folder.empty() &&
          (among(names.diskette, c.name) || among(names.diskette, c.to)))
        diskette_entry_unsynced = true;
      // Comes after the sets and flags are updated, so the rules for the new name see the state
      // after the rename.
      changes(i, c.to);
    } else if (c.kind == "unlink") {
      if (!names.note.empty() && c.name == names.note) ++out.note_removals;
      // Removing a note while the diskette is unchanged is only counted. Once it has changed, the
      // record files must have taken the change, and they, the diskette files and the diskette's
      // folder must be synced.
      if (!names.note.empty() && c.name == names.note && diskette_changed) {
        if (!records_changed_since_diskette)
          fault(i, "the note is forgotten before the record file took the change");
        std::string r = recordsUnsynced();
        for (const std::string& f : names.diskette)
          if (r.empty() && unsynced.count(f)) r = f;
        if (!r.empty()) fault(i, "the note is forgotten while " + r + " holds bytes not synced");
        if (diskette_entry_unsynced)
          fault(i, "the note is forgotten before the diskette's change is synced in " +
                       names.diskette_folder);
      }
      if (!names.diskette_folder.empty() && among(names.diskette, c.name))
        diskette_entry_unsynced = true;
      unsynced.erase(c.name);
      placed.erase(c.name);
      changes(i, c.name);
    }
  }
  // Catches waits that came after the last line, which the loop does not reach.
  checkWaits(log.size());
  const std::string r = recordsUnsynced();
  if (!r.empty()) fault(log.size(), "the run ends with bytes of " + r + " not synced");
  return out;
}

}  // namespace vxtest
