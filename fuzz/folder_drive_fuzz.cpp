// The host-folder drive under any sequence of file operations with any
// names (control bytes, escape sequences, "..", separators, drive letters,
// names of 8.3 and longer). Checked against a model of what DOS would hold:
// a name that is not a DOS name is refused; every operation that succeeds
// does what the model does, one that fails changes nothing; no host file
// ever appears outside the folder, and only under capitalised DOS names.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz_check.h"
#include "platform/drives.h"

namespace {

const std::string& scratch() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string d = std::string(base) + "/vx-fuzz-folder-" + std::to_string(getpid());
    std::filesystem::create_directories(d + "/drive");
    return d;
  }();
  // Registered after dir is built, so at exit the handler runs before dir is destroyed and can
  // still use its text.
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }) == 0;
  (void)cleanup;
  return dir;
}

// Lists one level, without descending. A subdirectory gets an entry with empty bytes, so a stray
// folder shows up as well as a stray file.
std::map<std::string, std::string> hostFiles(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string bytes;
    if (e.is_regular_file()) {
      FILE* f = std::fopen(e.path().c_str(), "rb");
      char buf[4096];
      size_t n;
      while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      if (f) std::fclose(f);
    }
    out[e.path().filename().string()] = bytes;
  }
  return out;
}

// A few names a user might give and a few no DOS accepts.
const char* const kNames[] = {"A.TXT", "a.txt", "VX7-FILE.DTA", "B:X", "..", "../ESC", "A/B",
                              "\x1b[2J", "CON", "LONGNAME1.TXT", "X.LONG", " ", "", "C.",
                              "\xe1.DAT", "D.$$$", "E:", "*.*"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = scratch();
  const std::string dir = root + "/drive";
  std::error_code ec;
  // The folder outlives a run, so it is emptied here to match the model, which starts with no
  // files.
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  vx::MachineConfig config;
  config.current_dir = dir;
  vx::DriveTable files(config);
  std::map<std::string, std::string> model;  // DOS name -> bytes

  size_t at = 0;
  // Past the end of the input this gives 0, so an operation begun on the last bytes still gets all
  // its operands and the loop below ends.
  auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
  auto name = [&]() -> std::string {
    // A byte under 200 picks from the 18 listed names (19 gives index 1, "a.txt"); 200 and up
    // spells a name of 0 to 13 bytes from the input.
    uint8_t pick = byte();
    if (pick < 200) return kNames[pick % (sizeof kNames / sizeof *kNames)];
    std::string n;
    for (int len = byte() % 14; len > 0; --len) n += static_cast<char>(byte());
    return n;
  };
  while (at < size) {
    const uint8_t op = byte() % 6;
    const std::string a = name();
    char letter;
    std::string dos_a;
    // A name with a drive letter counts as invalid here, since the model holds the current
    // folder's files alone. letter is looked at after the split has succeeded.
    const bool valid_a = vx::splitDosName(a, letter, dos_a) && letter == '\0';
    if (op == 0) {
      std::string bytes;
      for (int len = byte(); len > 0 && at < size; --len) bytes += static_cast<char>(byte());
      bool ok = files.writeAll(a, bytes);
      // A valid name may still be refused, but then lastError() must say why and the model keeps
      // its old bytes.
      VX_FUZZ_CHECK(!ok || valid_a, "wrote " + shown(a));
      if (ok) model[dos_a] = bytes;
      VX_FUZZ_CHECK(ok || !valid_a || !files.lastError().empty(), "no reason for " + shown(a));
    } else if (op == 1) {
      auto got = files.readAll(a);
      auto it = valid_a ? model.find(dos_a) : model.end();
      // Presence must agree both ways, which also makes it safe to follow the iterator on the next
      // line.
      VX_FUZZ_CHECK(got.has_value() == (it != model.end()), "read " + shown(a));
      if (got) VX_FUZZ_CHECK(*got == it->second, "bytes of " + shown(a));
    } else if (op == 2) {
      bool ok = files.remove(a);
      VX_FUZZ_CHECK(ok == (valid_a && model.count(dos_a) == 1), "remove " + shown(a));
      if (ok) model.erase(dos_a);
    } else if (op == 3 || op == 4) {
      const std::string b = name();
      std::string dos_b;
      const bool valid_b = vx::splitDosName(b, letter, dos_b) && letter == '\0';
      const bool from_there = valid_a && model.count(dos_a) == 1;
      if (op == 3) {
        bool ok = files.rename(a, b);
        // Rename refuses a name already taken by another file, where replace below overwrites it:
        // with A.TXT and D.$$$ both present, renaming A.TXT to D.$$$ must fail and replacing must
        // succeed.
        const bool expect = from_there && valid_b && (model.count(dos_b) == 0 || dos_b == dos_a);
        VX_FUZZ_CHECK(ok == expect, "rename " + shown(a) + " " + shown(b));
        // When both names come to the same DOS name nothing moves; without this test the erase
        // would drop the file from the model.
        if (ok && dos_a != dos_b) {
          model[dos_b] = model[dos_a];
          model.erase(dos_a);
        }
      } else {
        bool ok = files.replace(a, b);
        VX_FUZZ_CHECK(ok == (from_there && valid_b), "replace " + shown(a) + " " + shown(b));
        if (ok && dos_a != dos_b) {
          model[dos_b] = model[dos_a];
          model.erase(dos_a);
        }
      }
    } else {
      auto file = files.openRandom(a);
      VX_FUZZ_CHECK(!file || valid_a, "opened " + shown(a));
      if (file) {
        // Opening a file that does not exist creates it empty, even if nothing is then written.
        if (!model.count(dos_a)) model[dos_a] = "";
        uint8_t where = byte();
        std::string bytes(byte() % 8, static_cast<char>(byte()));
        VX_FUZZ_CHECK(file->writeAt(where, bytes) && file->sync() && file->close(), "random");
        std::string& m = model[dos_a];
        // An empty write must not lengthen the file, and replace() would throw for a position past
        // the end. Otherwise the gap is zero-filled: 3 bytes at 5 in a 2-byte file give 8 bytes,
        // with 2 to 4 zero.
        if (!bytes.empty()) {
          if (m.size() < where + bytes.size()) m.resize(where + bytes.size(), '\0');
          m.replace(where, bytes.size(), bytes);
        }
      }
    }
  }
  // The folder holds exactly the model's files, nothing else, and nothing
  // was made beside it.
  const auto host = hostFiles(dir);
  for (const auto& [host_name, bytes] : host) {
    std::string upper = host_name;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c -= 32;
    auto it = model.find(upper);
    VX_FUZZ_CHECK(it != model.end(), "stray host file " + shown(host_name));
    VX_FUZZ_CHECK(it->second == bytes, "host bytes of " + shown(host_name));
  }
  // The loop above finds host files the model lacks; a model file lacking on the host shows up in
  // the count.
  VX_FUZZ_CHECK(host.size() == model.size(), "files missing from the folder");
  // The one entry allowed is the drive folder itself, so a name like "../ESC" that got out would
  // make a second.
  VX_FUZZ_CHECK(hostFiles(root).size() == 1, "a file was made outside the drive");
  return 0;
}
