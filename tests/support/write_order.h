// The order of a writer's host file calls, as a FaultInjector logs them
// (ground/fault_injection.h), played over a model of the disk: which
// files hold bytes written and not yet synced, which files the run put in
// place. The rules that keep a catalogue whole across a power cut:
//
//   - no file takes another's place (rename) with bytes not yet synced:
//     a copy written beside a file is on the disk before it replaces it;
//   - the index is put in place (or written) only once every byte of the
//     record file is synced and the record file is in its place (no new
//     record file waiting beside the old one, the rename that put it there
//     synced in its folder), and the record file does not change after
//     the index that counts it;
//   - a diskette file is changed only once the note of the change is in
//     place and synced (its folder too), and the note is forgotten only
//     once the record file has taken the change and both it and the
//     diskette are synced (the diskette's folder too, where the change
//     renamed or removed a file there);
//   - whenever the program waits for a key, and when the run ends, the
//     record file holds no byte that is not synced.
//
// Names are the host's base names, as the log gives them.
#pragma once

#include <string>
#include <vector>

namespace vxtest {

struct WriteOrderNames {
  std::vector<std::string> records;  // the record files ("VX7-FILE.DTA")
  std::string index;                 // the index of records[0]; "" for none
  std::string pending_records;       // the new record file beside the old ("VX7-FILE.DT$")
  std::string note;                  // the note of a diskette change ("VX7-FILE.DK$")
  std::vector<std::string> diskette; // the diskette's files the change touches
  // The folders that hold the catalogue (and the note) and the diskette's
  // files, by base name, for the syncs of a folder ("" leaves those
  // rules out).
  std::string catalogue_folder;
  std::string diskette_folder;
  // The diskette changed before the run (a change cut off): the run
  // settles the note that a previous run left.
  bool diskette_changed_before = false;
};

struct WriteOrderCheck {
  std::vector<std::string> faults;  // each broken rule, with the log line
  // What the run did, so that a check cannot pass on a run that did
  // nothing of what it is meant to check.
  int record_changes = 0;    // writes to a record file, or one put in place
  int index_placements = 0;  // the index written or put in place
  int diskette_changes = 0;  // changes of the diskette's files
  int note_placements = 0;   // the note put in place
  int note_removals = 0;     // the note forgotten
  int key_waits = 0;         // waits for a key checked
};

WriteOrderCheck checkWriteOrder(const std::vector<std::string>& log,
                                const std::vector<size_t>& key_waits,
                                const WriteOrderNames& names);

}  // namespace vxtest
