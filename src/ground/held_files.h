// Files and folders that a run holds while it uses them, and the cleaning
// at a start that removes only what no living run holds. A run makes such a
// file (a copy of an image, an undo note, a scratch folder), then takes an
// flock on it and keeps the descriptor open until the file has been put in
// its place or removed; the cleaning of another run takes the same lock
// before it removes anything, and removes while it holds it. Each side then
// looks whether the name still names the file it holds, so that neither can
// act on a file the other has just made, moved or removed.
#pragma once

#include <sys/stat.h>

#include <string>

namespace vx::held {

// Just after `path` was made and opened as `fd`: holds it, waiting while a
// cleaning looks at it. False when a cleaning removed it meanwhile (the
// caller makes another).
bool holdMade(int fd, const std::string& path);

// For a cleaning: `path` opened (no link followed) and locked when no
// living run holds it and it still is the entry of that name; its stat in
// `st`. -1 otherwise. The caller removes it, then closes the descriptor.
int takeUnheld(const std::string& path, struct stat& st);

// True when `path` (not followed) is the file open as `fd`.
bool stillNamed(int fd, const std::string& path);

// Removes the entries of `folder` named prefix + six characters (as mkstemp
// and mkdtemp make them), of this user, that no run holds: what a run
// killed while it used them left behind. Folders (with all they hold) only
// where `folders`.
void removeUnheld(const std::string& folder, const std::string& prefix, bool folders);
// Removes a folder with everything in it (no link followed out of it).
void removeTree(const std::string& path);

}  // namespace vx::held
