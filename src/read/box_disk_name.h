// The name proposed for a diskette without a volume label when its drive
// holds an image of a box: the name `volarix add` gives the same image.
#pragma once

#include <string>

namespace vx {

// "" when the drive holds no image of a box.
std::string boxImageDiskName(char drive_letter);

}  // namespace vx
