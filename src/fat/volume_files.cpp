/*
 * Turns a host error number into lastError's text.
 */
#include "fat/volume_files.h"

#include "ground/host_io.h"

namespace vx {

// Capture errno before cleanup calls change it.
bool VolumeFiles::failErrno(int error) { return fail(host::reason(error)); }

}  // namespace vx
