#include "common/catalogue_commit.h"

#include "common/catalogue.h"
#include "common/catalogue_files.h"

namespace vx {

std::string pendingRecordFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dt$";
}

std::string pendingIndexFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".d2$";
}

std::string pendingDiskChangeFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dk$";
}

namespace {

constexpr const char* kKillNote = "KILL";
constexpr const char* kRenameNote = "RENAME";

std::string formatNote(const DiskFileChange& c) {
  auto record = [](std::string r) {
    r.resize(kRecordLength, ' ');
    return r;
  };
  return std::string(c.kill ? kKillNote : kRenameNote) + "\r\n" + std::to_string(c.record) +
         "\r\n" + c.from + "\r\n" + c.to + "\r\n" + record(c.old_record) +
         record(c.new_record);
}

bool parseNote(const std::string& text, DiskFileChange& c) {
  std::string lines[4];
  size_t at = 0;
  for (std::string& line : lines) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    line = text.substr(at, end - at);
    at = end + 2;
  }
  if (text.size() != at + 2 * kRecordLength) return false;
  if (lines[0] != kKillNote && lines[0] != kRenameNote) return false;
  c.kill = lines[0] == kKillNote;
  if (lines[1].empty() || lines[1].size() > 4 ||
      lines[1].find_first_not_of("0123456789") != std::string::npos)
    return false;
  c.record = std::stoi(lines[1]);
  c.from = lines[2];
  c.to = lines[3];
  c.old_record = text.substr(at, kRecordLength);
  c.new_record = text.substr(at + kRecordLength, kRecordLength);
  return c.record >= 1 && !c.from.empty() && (c.kill || !c.to.empty());
}

// Whether the file is there: yes, no, or nothing known (the drive did not
// answer).
enum class Seen { There, Gone, Unknown };
Seen look(DosFiles& files, const std::string& name) {
  if (files.exists(name)) return Seen::There;
  if (files.readAll(name)) return Seen::There;
  const std::string why = files.lastError();
  const std::string gone = "file not found";
  return why.size() >= gone.size() && why.compare(why.size() - gone.size(), gone.size(), gone) == 0
             ? Seen::Gone
             : Seen::Unknown;
}

// Settles a noted change of a diskette file; true when there was one.
bool settleDiskFileChange(DosFiles& files, const Parameters& params, bool& ok) {
  const std::string note_name = pendingDiskChangeFileName(params);
  if (!files.exists(note_name)) return false;
  auto text = files.readAll(note_name);
  DiskFileChange c;
  if (!text || !parseNote(*text, c)) {
    ok = files.remove(note_name);  // a note that cannot be read tells nothing
    return true;
  }
  const Seen from = look(files, c.from);
  const Seen to = c.kill ? Seen::Gone : look(files, c.to);
  if (from == Seen::Unknown || to == Seen::Unknown) return true;  // asked again next time
  // A rename whose diskette holds neither name: the drive holds another
  // diskette, which tells nothing of the change. The record stays as it
  // stands and the note waits for its own diskette.
  if (!c.kill && from == Seen::Gone && to == Seen::Gone) return true;
  const bool done = from == Seen::Gone && (c.kill || to == Seen::There);
  // The record takes the form that matches the diskette. A record that a
  // failed write left part old, part new is mended the same way; one that
  // holds something else is not this change's to touch.
  const std::string& want = done ? c.new_record : c.old_record;
  auto file = files.openRandom(recordFileName(params));
  if (!file || !file->writable()) {
    ok = false;
    return true;
  }
  RecordFile records(std::move(file), kRecordLength);
  const std::string now = records.read(c.record);
  bool ours = now.size() == want.size();
  for (size_t i = 0; ours && i < now.size(); ++i)
    ours = now[i] == c.old_record[i] || now[i] == c.new_record[i];
  if (ours && now != want && (!records.write(c.record, want) || !records.sync())) {
    records.close();
    ok = false;
    return true;
  }
  if (!records.close()) {
    ok = false;
    return true;
  }
  ok = files.remove(note_name);
  return true;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// False (with the reason) when the file is there and may not be written.
bool mayReplace(DosFiles& files, const std::string& name, std::string& reason) {
  if (!files.exists(name)) return true;
  auto file = files.openRandom(name);
  if (!file) {
    reason = files.lastError();
    return false;
  }
  bool writable = file->writable();
  file->close();
  if (!writable) reason = files.lastError().empty() ? name + ": access denied" : "";
  if (!writable) {
    std::string shown = name;
    for (char& c : shown)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    reason = shown + ": access denied";
  }
  return writable;
}

}  // namespace

bool noteDiskFileChange(DosFiles& files, const Parameters& params, const DiskFileChange& change,
                        std::string& reason) {
  if (files.writeAll(pendingDiskChangeFileName(params), formatNote(change))) return true;
  reason = files.lastError();
  return false;
}

void forgetDiskFileChange(DosFiles& files, const Parameters& params) {
  files.remove(pendingDiskChangeFileName(params));
}

bool recoverCatalogue(DosFiles& files, const Parameters& params, std::string* reason) {
  const std::string new_records = pendingRecordFileName(params);
  const std::string new_index = pendingIndexFileName(params);
  const bool records_waiting = files.exists(new_records);
  const bool index_waiting = files.exists(new_index);
  bool note_ok = true;
  if (!records_waiting && !index_waiting) {
    const bool noted = settleDiskFileChange(files, params, note_ok);
    if (!note_ok && reason) *reason = files.lastError();
    return noted && note_ok;
  }
  bool ok;
  if (records_waiting) {
    // The record file never took its place: the old catalogue stands. The
    // index goes first, so that a break here never leaves a lone new index
    // that the next recovery would take for a finished record file.
    ok = (!index_waiting || files.remove(new_index)) && files.remove(new_records);
  } else {
    // The record file is the new one: its index follows.
    ok = files.replace(new_index, indexFileName(params)) || !files.exists(new_index);
  }
  if (!ok && reason) *reason = files.lastError();
  if (ok) settleDiskFileChange(files, params, note_ok);
  return ok;
}

namespace {

CommitResult commit(DosFiles& files, const Parameters& params,
                    const std::string_view* record_bytes, const std::string& index_bytes,
                    std::string& reason) {
  reason.clear();
  // A change cut off before is settled first: its files must not be taken
  // for this one's.
  recoverCatalogue(files, params);
  if (files.exists(pendingRecordFileName(params)) || files.exists(pendingIndexFileName(params))) {
    recoverCatalogue(files, params, &reason);
    return CommitResult::NotChanged;
  }
  const std::string records = recordFileName(params);
  const std::string index = indexFileName(params);
  if ((record_bytes && !mayReplace(files, records, reason)) || !mayReplace(files, index, reason))
    return CommitResult::NotChanged;

  if (!record_bytes) {
    if (files.writeAll(index, index_bytes)) return CommitResult::Done;
    reason = files.lastError();
    return CommitResult::NotChanged;
  }

  // A diskette image that is replaced as one new copy takes both files in
  // that one step: no copies beside them are needed, and inside the new
  // image the record file is written over its own clusters, so a catalogue
  // larger than the diskette's free space still changes.
  if (files.writesTogether(records) && files.writesTogether(index)) {
    if (files.writeTogether({{records, *record_bytes}, {index, index_bytes}}))
      return CommitResult::Done;
    reason = files.lastError();
    return CommitResult::NotChanged;
  }

  const std::string new_records = pendingRecordFileName(params);
  const std::string new_index = pendingIndexFileName(params);
  auto giveUp = [&]() {
    // The user knows the catalogue's files, not the names of the copies.
    reason = files.lastError();
    for (auto [copy, file] : {std::pair{new_records, records}, std::pair{new_index, index}}) {
      const std::string shown = upper(copy);
      if (reason.rfind(shown + ":", 0) == 0) reason = upper(file) + reason.substr(shown.size());
    }
    files.remove(new_index);
    files.remove(new_records);
    return CommitResult::NotChanged;
  };
  if (!files.writeAll(new_records, *record_bytes)) return giveUp();
  if (!files.writeAll(new_index, index_bytes)) return giveUp();
  // A replace that reports a failure after the directory has changed (the
  // old file's space could not be freed, the sync failed) has still put the
  // new file in place: what counts is whether the new file is still
  // waiting under its own name.
  if (!files.replace(new_records, records) && files.exists(new_records)) return giveUp();
  if (!files.replace(new_index, index) && files.exists(new_index)) {
    reason = files.lastError();
    return CommitResult::Pending;
  }
  return CommitResult::Done;
}

}  // namespace

CommitResult commitCatalogue(DosFiles& files, const Parameters& params,
                             const std::string* record_bytes, const std::string& index_bytes,
                             std::string& reason) {
  if (!record_bytes) return commit(files, params, nullptr, index_bytes, reason);
  const std::string_view bytes(*record_bytes);
  return commit(files, params, &bytes, index_bytes, reason);
}

CommitResult commitCatalogue(DosFiles& files, const Parameters& params,
                             std::string_view record_bytes, const std::string& index_bytes,
                             std::string& reason) {
  return commit(files, params, &record_bytes, index_bytes, reason);
}

}  // namespace vx
