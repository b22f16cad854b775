// Changing the catalogue whole or not at all. The new record file and the
// new index are written beside the old ones (data name + ".dt$" and
// ".d2$"), each made safe on the disk, and only then take the old files'
// places: first the record file, then the index that counts its records. A
// break (a kill, a hang-up, a power cut) at any moment leaves the old
// catalogue or the new one; a break between the two places is finished by
// recoverCatalogue, which every program runs before it reads the catalogue.
#pragma once

#include <string>
#include <string_view>

#include "common/parameters.h"
#include "platform/dos_files.h"

namespace vx {

std::string pendingRecordFileName(const Parameters& params);  // drive + name + ".dt$"
std::string pendingIndexFileName(const Parameters& params);   // drive + name + ".d2$"

enum class CommitResult {
  Done,        // the new catalogue stands
  NotChanged,  // nothing was changed; `reason` tells why
  Pending,     // the record file is new, the index is put in place by the
               // next recovery (the host refused the very last step)
};

// Puts the new record file (when record_bytes is given) and the new index
// in place of the old ones. A read-only record file or index is refused
// before anything is written ("access denied"). `reason` is the host's
// reason with the file's name when the result is not Done.
CommitResult commitCatalogue(DosFiles& files, const Parameters& params,
                             const std::string* record_bytes, const std::string& index_bytes,
                             std::string& reason);
// The same with a record file that is always written.
CommitResult commitCatalogue(DosFiles& files, const Parameters& params,
                             std::string_view record_bytes, const std::string& index_bytes,
                             std::string& reason);

// A file on a user's diskette deleted or renamed together with its record.
// The change is noted beside the catalogue (data name + ".dk$") before the
// diskette is touched and forgotten once the record is written, so that a
// break between the two is finished at the next start: the record is made
// to match what the diskette shows.
struct DiskFileChange {
  bool kill = true;         // else a rename
  int record = 0;           // the record's number
  std::string from;         // "B:READ.ME": the file as it was
  std::string to;           // "B:AB.C": its new name (a rename)
  std::string old_record;   // the record as it was (82 bytes)
  std::string new_record;   // the record once the file is changed
};

std::string pendingDiskChangeFileName(const Parameters& params);  // drive + name + ".dk$"
// False (with the reason) when the note could not be written.
bool noteDiskFileChange(DosFiles& files, const Parameters& params, const DiskFileChange& change,
                        std::string& reason);
void forgetDiskFileChange(DosFiles& files, const Parameters& params);

// A catalogue written as another's output (VX7-SORT's report in the
// catalogue's format) is noted beside the catalogue of `params` (data name +
// ".rp$") before its change and forgotten once it stands, so that the next
// start of any program finishes or throws away a change of it that a break
// cut off, as it does its own.
std::string pendingReportNoteName(const Parameters& params);  // drive + name + ".rp$"
bool noteReportCatalogue(DosFiles& files, const Parameters& params, const Parameters& report);
void forgetReportCatalogue(DosFiles& files, const Parameters& params);

// Finishes a change that a break cut off between its two places, or
// throws away one cut off before its record file took its place; then
// settles a noted change of a diskette file: the record takes its new form
// when the diskette shows the file deleted or renamed (and the record is
// still as it was), and the note goes. A note whose drive does not answer
// is kept for the next start; then a report catalogue noted beside it is
// recovered in the same way. True when there was such a change; false
// when there was none or the drive could not be changed (reason set then).
bool recoverCatalogue(DosFiles& files, const Parameters& params, std::string* reason = nullptr);

}  // namespace vx
