#include "common/catalogue_commit.h"

#include "common/catalogue_files.h"

namespace vx {

std::string pendingRecordFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".dt$";
}

std::string pendingIndexFileName(const Parameters& params) {
  return params.item(kDataDrive) + params.item(kDataName) + ".d2$";
}

namespace {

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

bool recoverCatalogue(DosFiles& files, const Parameters& params, std::string* reason) {
  const std::string new_records = pendingRecordFileName(params);
  const std::string new_index = pendingIndexFileName(params);
  const bool records_waiting = files.exists(new_records);
  const bool index_waiting = files.exists(new_index);
  if (!records_waiting && !index_waiting) return false;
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
  return ok;
}

CommitResult commitCatalogue(DosFiles& files, const Parameters& params,
                             const std::string* record_bytes, const std::string& index_bytes,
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

}  // namespace vx
