#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/scripted_machine.h"

namespace vxtest {
namespace {

// Every key script must be used up: a scripted machine that goes with keys
// still unread fails the test that made it.
void failOnUnusedKeys(const std::string& unused) {
  ADD_FAILURE() << "key script not used up; left over: " << unused;
}
// The initializer is run for its side effect: it registers the handler during static
// initialization, before a test starts. The bool only gives the lambda something to initialize.
const bool g_unused_keys_checked = [] {
  vx::ScriptedMachine::setUnusedKeysHandler(failOnUnusedKeys);
  return true;
}();

std::mutex g_mutex;
// A plain pointer has no destructor, so the list stays alive until the exit handler deletes it.
std::vector<std::string>* g_temp_dirs = nullptr;

void removeTempDirs() {
  if (!g_temp_dirs) return;
  // Being set is enough: even an empty VX_KEEP_TEMP keeps the folders.
  if (!getenv("VX_KEEP_TEMP")) {
    for (const auto& d : *g_temp_dirs) {
      // The error code form does not throw on a file system error, so one folder that cannot be
      // removed does not stop the others.
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
  delete g_temp_dirs;
  g_temp_dirs = nullptr;
}

void prepareEnvironment() {
  // mtools refuse images whose geometry they cannot check unless told not to;
  // and a user's own mtools configuration must not change what tests make.
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  setenv("MTOOLS_NO_VFAT", "1", 1);
}

// Decodes the wait status of system or pclose: a command that ends with exit 3 gives 3, one killed
// by a signal gives -1.
int exitStatus(int raw) {
  if (raw == -1) return -1;
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return -1;
}

// No test depends on what a tool (or the code under test) keeps in the
// user's home folder: every test program runs with a home of its own, made
// empty at its start, and no XDG folder of the user's.
const bool g_own_home = [] {
  // A test program started by another (a child it runs in a terminal) keeps
  // the home its parent made, and leaves its removal to it.
  if (const char* h = getenv("HOME"); h && std::string(h).find("/vxtest-home-") != std::string::npos)
    return true;
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxtest-home-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return false;
  const std::string home = buf.data();
  setenv("HOME", home.c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    unsetenv(v);
  static std::string made;
  made = home;
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return true;
}();

}  // namespace

std::string makeTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vxtest-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer with a closing
  // zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return "";
  }
  // Made absolute because TMPDIR may be relative, and the path must still hold if the working
  // directory changes.
  std::string dir = std::filesystem::absolute(buf.data()).string();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_temp_dirs) {
    g_temp_dirs = new std::vector<std::string>;
    atexit(removeTempDirs);
  }
  g_temp_dirs->push_back(dir);
  return dir;
}

int runCommand(const std::string& shell_command) {
  prepareEnvironment();
  // Empties the output buffers first, so text printed earlier comes out ahead of the command's
  // own.
  std::fflush(nullptr);
  return exitStatus(std::system(shell_command.c_str()));
}

std::string commandOutput(const std::string& shell_command, int* status) {
  prepareEnvironment();
  std::fflush(nullptr);
  std::string out;
  FILE* p = popen(shell_command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Reached after the pipe was read to its end, so the command is not cut short by a closed pipe;
  // pclose then waits for it.
  int raw = pclose(p);
  if (status) *status = exitStatus(raw);
  return out;
}

// A single quote closes the quoted part, adds an escaped quote and opens a new part: it's becomes
// 'it'\''s'. An empty word becomes '', still one argument.
std::string shellQuote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  // In blocks: a diskette image a byte at a time is slow in a sanitizer build.
  std::string bytes;
  char block[65536];
  // The last block is usually short and makes read fail, so gcount decides: 100000 bytes come as
  // 65536, then 34464 from a failed read, then 0 ends the loop.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.append(block, static_cast<size_t>(in.gcount()));
  return bytes;
}

void writeHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "could not write " << path;
}

// Also true for a folder, and a link counts by what it points to.
bool hostFileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string makeImage(const std::string& dir, const std::string& name, const ImageSpec& layout) {
  const std::string image = dir + "/" + name;
  const std::string img = " -i " + shellQuote(image) + " ";
  auto run = [&](const std::string& cmd) {
    int rc = runCommand(cmd + " >/dev/null 2>&1");
    if (rc != 0) ADD_FAILURE() << "image tool failed (" << rc << "): " << cmd;
    return rc == 0;
  };
  std::error_code ec;
  std::filesystem::remove(image, ec);
  std::string format = "mformat -C -f " + std::to_string(layout.kb) + img;
  if (!layout.label.empty() && !layout.label_last) format += "-v " + shellQuote(layout.label) + " ";
  if (!run(format + "::")) return "";
  for (const auto& d : layout.dirs)
    if (!run("mmd" + img + shellQuote("::" + d))) return "";
  // Contents pass through host files named f0, f1 and so on, so DOS names and subfolders need no
  // counterpart on the host.
  const std::string staging = dir + "/.staging";
  std::filesystem::create_directories(staging, ec);
  int n = 0;
  for (const auto& f : layout.files) {
    const std::string host = staging + "/f" + std::to_string(n++);
    writeHostFile(host, f.bytes);
    // The date is set on the host file, and -m makes mcopy carry it into the image; without -m the
    // copy would get the current time.
    if (!f.date.empty() && !run("touch -d " + shellQuote(f.date) + " " + shellQuote(host)))
      return "";
    if (!run("mcopy -o -m" + img + shellQuote(host) + " " + shellQuote("::" + f.dos_name)))
      return "";
    std::string flags;
    if (f.attrib & kReadOnly) flags += " +r";
    if (f.attrib & kHidden) flags += " +h";
    if (f.attrib & kSystem) flags += " +s";
    if (!flags.empty() && !run("mattrib" + img + flags + " " + shellQuote("::" + f.dos_name)))
      return "";
  }
  std::filesystem::remove_all(staging, ec);
  for (const auto& d : layout.deleted) {
    // Clears the attributes set above, so that a read-only file does not hold up mdel.
    run("mattrib" + img + "-r -h -s " + shellQuote("::" + d));
    if (!run("mdel" + img + shellQuote("::" + d))) return "";
  }
  if (!layout.label.empty() && layout.label_last &&
      !run("mlabel" + img + shellQuote("::" + layout.label)))
    return "";
  return image;
}

std::string makeImage(const std::string& dir, const std::string& name, int kb,
                      const std::string& label, const std::vector<ImageFile>& files) {
  ImageSpec layout;
  layout.kb = kb;
  layout.label = label;
  layout.files = files;
  return makeImage(dir, name, layout);
}

std::string mdirListing(const std::string& image) {
  return commandOutput("mdir -a -i " + shellQuote(image) + " :: 2>&1");
}

std::string mtypeFile(const std::string& image, const std::string& dos_name) {
  return commandOutput("mtype -i " + shellQuote(image) + " " + shellQuote("::" + dos_name) +
                       " 2>/dev/null");
}

bool fsckClean(const std::string& image, std::string* report) {
  int status = -1;
  // fsck.fat lives in /usr/sbin, which a plain user's PATH may lack.
  std::string out = commandOutput("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n " +
                                      shellQuote(image) + " 2>&1",
                                  &status);
  if (report) *report = out;
  return status == 0;
}

}  // namespace vxtest
