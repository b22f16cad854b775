// Host paths as the user reads them in a message.
#pragma once

#include <string>

namespace vx {

// A host path as a user would type it: relative to the current directory
// when it lies inside it ("disks/GAMES.IMG"), else as it is.
std::string shownHostPath(const std::string& path);
// "disks/GAMES.IMG: No such file or directory", for errno err.
std::string hostReason(const std::string& path, int err);

}  // namespace vx
