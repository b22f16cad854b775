// The name a diskette without a volume label is given from its image file,
// by `volarix add` and by VX7-READ's proposal for an image of a box.
#pragma once

#include <string>

namespace vx {

// The image's file name without its extension, in capitals, cut to 8;
// characters outside printable ASCII become "_"; "DISK" for a name of
// blanks only. Not padded.
std::string diskNameFromImageFile(const std::string& path);

}  // namespace vx
