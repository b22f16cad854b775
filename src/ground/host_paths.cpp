/*
 * Shortens host paths for messages and adds the system's text for an errno.
 */
#include "ground/host_paths.h"

#include <unistd.h>

#include <cstring>

namespace vx {

namespace {

std::string workingFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string shownHostPath(const std::string& path) {
  const std::string here = workingFolder();
  // The slash test keeps /a/bc from passing as inside /a/b. An unreadable current directory, or
  // the root, leaves the path whole.
  if (here.size() > 1 && path.size() > here.size() + 1 && path.compare(0, here.size(), here) == 0 &&
      path[here.size()] == '/')
    return path.substr(here.size() + 1);
  return path;
}

std::string hostReason(const std::string& path, int err) {
  return shownHostPath(path) + ": " + std::strerror(err);
}

}  // namespace vx
