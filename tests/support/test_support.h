// Helpers shared by the tests: temporary folders, host files, shell commands
// and diskette images made with the real tools (mtools, dosfstools).
#pragma once

#include <string>
#include <vector>

namespace vxtest {

// A new empty folder under $TMPDIR (or /tmp), removed when the test program
// ends. Gives its absolute path.
std::string makeTempDir();

// Runs a command through /bin/sh; gives its exit status (-1 when it could not
// be run or was killed). MTOOLS_SKIP_CHECK is set so mtools accept any image.
int runCommand(const std::string& shell_command);
// As runCommand, and gives what the command wrote to its standard output.
std::string commandOutput(const std::string& shell_command, int* status = nullptr);

// Quotes a word for the shell ('...' with ' escaped).
std::string shellQuote(const std::string& word);

// Whole host file as bytes ("" when it cannot be read); writes replace.
std::string readHostFile(const std::string& path);
void writeHostFile(const std::string& path, const std::string& bytes);
bool hostFileExists(const std::string& path);

// Attribute flags for ImageFile::attrib (as in a DOS directory entry).
enum : int {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kArchive = 0x20,
};

struct ImageFile {
  std::string dos_name;   // "NAME.EXT", or "SUBDIR/NAME.EXT" inside a made folder
  std::string bytes;
  int attrib = 0;         // kReadOnly | kHidden | kSystem (archive is left as mcopy sets it)
  std::string date;       // "YYYY-MM-DD HH:MM:SS" or "" for now
};

struct ImageSpec {
  int kb = 360;                        // 160, 180, 320 or 360
  std::string label;                   // "" for no volume label
  std::vector<ImageFile> files;        // copied in this order
  std::vector<std::string> dirs;       // subdirectories made first ("SUB", "SUB/INNER")
  std::vector<std::string> deleted;    // names removed (mdel) after all were copied
  bool label_last = false;             // label written by mlabel after the files and
                                       // deletions (so it takes a later directory slot)
};

// Builds a diskette image with mformat + mmd + mcopy + mattrib + mdel (+ mlabel)
// in dir. Gives its path; fails the current test (ADD_FAILURE) and gives
// "" when a tool fails.
std::string makeImage(const std::string& dir, const std::string& name, const ImageSpec& layout);
// Short form: a formatted image with these files and an optional label.
std::string makeImage(const std::string& dir, const std::string& name, int kb,
                      const std::string& label, const std::vector<ImageFile>& files);

// "mdir -a" / "mtype" / "fsck.fat -n" on an image; fsckClean is true when
// fsck.fat finds nothing to change (exit status 0).
std::string mdirListing(const std::string& image);
std::string mtypeFile(const std::string& image, const std::string& dos_name);
bool fsckClean(const std::string& image, std::string* report = nullptr);

}  // namespace vxtest
