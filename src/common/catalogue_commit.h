// Changing the catalogue whole or not at all. The new record file and the
// new index are written beside the old ones (data name + ".dt$" and
// ".d2$"), each made safe on the disk, and only then take the old files'
// places: first the record file, then the index that counts its records. A
// break (a kill, a hang-up, a power cut) at any moment leaves the old
// catalogue or the new one; a break between the two places is finished by
// recoverCatalogue, which every program runs before it reads the catalogue.
#pragma once

#include <string>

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

// Finishes a change that a break cut off between its two places, or
// throws away one cut off before its record file took its place. True when
// there was such a change; false when there was none or the drive could
// not be changed (reason set then).
bool recoverCatalogue(DosFiles& files, const Parameters& params, std::string* reason = nullptr);

}  // namespace vx
