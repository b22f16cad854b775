#include "shell/collection_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "fat/directory_tree.h"
#include "media/archive_file.h"
#include "media/archive_member_image.h"
#include "media/capture_image.h"
#include "media/container_image.h"
#include "shell/collection_hash.h"
#include "shell/collection_text.h"

namespace vx::shell {
namespace {

// Diskettes are at most 2.88 MB; FAT12 volumes of other media run larger,
// but no file past this is taken for one.
constexpr uint64_t kLargestImage = 64ull * 1024 * 1024;
constexpr uint64_t kSmallestImage = 2 * 512;
constexpr const char* kNotADiskette = "no diskette image";

// A flux capture of a 2.88M diskette with several revolutions runs to some
// hundred megabytes; no file past this is decoded.
constexpr uint64_t kLargestCapture = 512ull * 1024 * 1024;

// Every byte of an open descriptor (a decoded medium's memory file).
bool readDescriptor(int fd, std::string& out, std::string& why) {
  out.clear();
  char buf[65536];
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The sectors a decoded medium (a container, an archive's member, a
// capture) gives, decoded once into its memory file.
Medium decodedBytes(vx::Medium& medium) {
  Medium m;
  m.container = true;
  const int fd = medium.open(O_RDONLY);
  if (fd < 0) {
    m.problem = medium.reason().empty() ? medium.notReadyReason() : medium.reason();
    return m;
  }
  m.ok = readDescriptor(fd, m.bytes, m.problem);
  ::close(fd);
  return m;
}

bool readWhole(const std::string& path, uint64_t size, std::string& out, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // shorter than it was: taken as it is now
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

// A text file of the PC as UTF-8 lines joined by "\n", each without its
// trailing blanks, the end-of-file mark and what follows it left off.
std::string textLines(std::string_view pc) {
  if (const size_t eof = pc.find('\x1a'); eof != std::string_view::npos) pc = pc.substr(0, eof);
  std::string out;
  size_t at = 0;
  while (at <= pc.size()) {
    size_t end = pc.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = pc.size();
    std::string line(pc.substr(at, end - at));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    if (!out.empty() || !line.empty()) out += pcToUtf8(line) + "\n";
    if (end < pc.size() && pc[end] == '\r' && end + 1 < pc.size() && pc[end + 1] == '\n') ++end;
    at = end + 1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

Medium mediumBytes(const std::string& path, const std::string& member, uint64_t size) {
  if (!member.empty()) {
    ArchiveMemberImage image(path, member);
    Medium m = decodedBytes(image);
    m.container = false;  // the member's own bytes are the image's
    return m;
  }
  Medium m;
  if (size >= kSmallestImage && size <= kLargestCapture) {
    std::string head;
    if (!readWhole(path, std::min<uint64_t>(size, 64), head, m.problem)) return m;
    if (captureKindOf(reinterpret_cast<const uint8_t*>(head.data()), head.size()) !=
        CaptureKind::kNone) {
      CaptureImage capture(path);
      return decodedBytes(capture);
    }
  }
  if (size < kSmallestImage || size > kLargestImage) {
    m.problem = kNotADiskette;
    return m;
  }
  // The first sectors tell a container or a FAT12 volume from any other
  // file before the whole of it is read.
  std::string head;
  if (!readWhole(path, std::min<uint64_t>(size, 4096), head, m.problem)) return m;
  const bool container =
      looksLikeContainer(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  if (!container) {
    if (!fat::mayBeFat12Volume(head)) {
      m.problem = kNotADiskette;
      return m;
    }
    if (!readWhole(path, size, m.bytes, m.problem)) return m;
    m.ok = true;
    return m;
  }
  // Decoded by libdsk as the drives decode it.
  ContainerImage image(path);
  return decodedBytes(image);
}

std::string formatName(int total) {
  switch (total) {
    case 320: return "160K";
    case 360: return "180K";
    case 640: return "320K";
    case 720: return "360K";
    case 1440: return "720K";
    case 2400: return "1.2M";
    case 2880: return "1.44M";
    case 5760: return "2.88M";
    default: return "FAT12 " + std::to_string(total / 2) + "K";
  }
}

std::string diskNameFor(const std::string& label, const std::string& path) {
  const std::string l = trimmed(label);
  if (!l.empty()) return l;
  std::string stem = std::filesystem::path(path).stem().string();
  if (stem.empty()) stem = std::filesystem::path(path).filename().string();
  std::string name;
  for (unsigned char c : stem) {
    if (name.size() == 8) break;
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    name += (c < 32 || c >= 127) ? '_' : static_cast<char>(c);
  }
  return name.empty() ? "DISK" : name;
}

std::vector<std::pair<std::string, std::string>> descriptIonLines(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n\x1a", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    std::string name;
    size_t rest;
    if (line[0] == '"') {
      const size_t q = line.find('"', 1);
      if (q == std::string_view::npos) continue;
      name = std::string(line.substr(1, q - 1));
      rest = q + 1;
    } else {
      const size_t sp = line.find_first_of(" \t");
      if (sp == std::string_view::npos) continue;
      name = std::string(line.substr(0, sp));
      rest = sp;
    }
    std::string desc = trimmed(std::string(line.substr(rest)));
    while (!desc.empty() && desc[0] == '\t') desc.erase(0, 1);
    // 4DOS marks more data after a description with 04h: the text ends there.
    if (const size_t eot = desc.find('\x04'); eot != std::string::npos) desc.resize(eot);
    desc = trimmed(desc);
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!name.empty() && !desc.empty()) out.emplace_back(name, desc);
  }
  return out;
}

bool needsChildProcess(const std::string& path, uint64_t size) {
  if (size < kSmallestImage || size > kLargestImage) return false;
  std::string head, why;
  return readWhole(path, std::min<uint64_t>(size, 4096), head, why) &&
         looksLikeContainer(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

std::vector<ImageResult> readImages(const std::string& path, int64_t size, int64_t mtime_ns) {
  if (!isArchiveFile(path)) return {readImage(path, "", size, mtime_ns)};
  // Each diskette image of an archive is an image of its own, by name.
  const ArchiveImages archive = listArchiveImages(path);
  std::vector<ImageResult> out;
  for (const ArchiveMember& member : archive.images) {
    out.push_back(readImage(path, member.name, size, mtime_ns));
    if (!out.back().diskette && !out.back().unreadable) out.pop_back();
  }
  if (out.empty()) {
    ImageResult r;
    r.path = path;
    r.size = size;
    r.mtime_ns = mtime_ns;
    r.problem = archive.problem.empty() ? "the archive holds no diskette image" : archive.problem;
    r.unreadable = !archive.problem.empty();
    r.empty_archive = archive.problem.empty();
    out.push_back(std::move(r));
  }
  out.front().archive_first = !out.front().member.empty();
  return out;
}

ImageResult readImage(const std::string& path, const std::string& member, int64_t size,
                      int64_t mtime_ns) {
  ImageResult r;
  r.path = path;
  r.member = member;
  r.size = size;
  r.mtime_ns = mtime_ns;
  Medium m = mediumBytes(path, member, static_cast<uint64_t>(size));
  if (!m.ok) {
    r.problem = m.problem;
    r.unreadable = m.problem != kNotADiskette;
    return r;
  }
  const fat::DirectoryTree tree = fat::readDirectoryTree(m.bytes);
  if (!tree.read) {
    r.problem = tree.problem;
    return r;
  }
  r.diskette = true;
  {
    // The identity is the file's own bytes (for a container, the decoded
    // sectors would hide a change of its headers).
    std::string own;
    std::string why;
    if (m.container && readWhole(path, static_cast<uint64_t>(size), own, why))
      r.sha1 = sha1Hex(own);
    else
      r.sha1 = sha1Hex(m.bytes);
  }
  r.format = formatName(tree.layout.total_sectors) + (m.container ? " container" : "");
  r.label = pcToUtf8(tree.label);
  if (tree.has_serial) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X-%04X", tree.serial >> 16, tree.serial & 0xFFFF);
    r.serial = buf;
  }
  r.disk = diskNameFor(r.label, member.empty() ? path : member);
  r.state = tree.damaged() ? "damaged" : "sound";
  for (const std::string& line : tree.damageLines()) {
    if (!r.damage.empty()) r.damage += "\n";
    r.damage += pcToUtf8(line);
  }
  std::string diz;
  std::vector<std::pair<std::string, std::string>> descript;  // folder path, text
  int seq = 0;
  r.files.reserve(tree.entries.size());
  for (const fat::DirEntry& e : tree.entries) {
    FileRow f;
    f.seq = ++seq;
    f.kind = fat::kindName(e.kind);
    f.short_name = pcToUtf8(e.short_name);
    f.long_name = e.long_name;
    f.path = pcToUtf8(e.path);
    f.size = e.kind == fat::EntryKind::kFile ? e.size : 0;
    f.date = fat::isoDateTime(e.date, e.time);
    f.attributes = e.attributes;
    f.first_cluster = e.first_cluster;
    f.damage = pcToUtf8(e.damage);
    if (e.kind == fat::EntryKind::kFile && e.sound()) {
      Crc32 crc;
      Sha1 sha;
      const bool whole = fat::forEachPiece(m.bytes, tree, e, [&](const uint8_t* p, size_t n) {
        crc.update(p, n);
        sha.update(p, n);
      });
      if (whole) {
        f.crc32 = crc.hex();
        f.sha1 = sha.hex();
      }
      if (e.depth == 0 && e.short_name == "FILE_ID.DIZ")
        diz = fat::fileContents(m.bytes, tree, e);
      if (e.short_name == "DESCRIPT.ION") {
        const size_t slash = e.path.rfind('\\');
        descript.emplace_back(slash == std::string::npos ? "" : e.path.substr(0, slash),
                              fat::fileContents(m.bytes, tree, e));
      }
    }
    r.files.push_back(std::move(f));
  }
  // Long paths: each entry's display name (UTF-8 for a long name, PC bytes
  // for a short one) joined below its parent's long path.
  {
    std::unordered_map<std::string, std::string> long_of;
    for (size_t i = 0; i < tree.entries.size(); ++i) {
      const fat::DirEntry& e = tree.entries[i];
      const std::string name = e.long_name.empty() ? pcToUtf8(e.display_name) : e.long_name;
      const size_t slash = e.path.rfind('\\');
      std::string parent_long;
      if (slash != std::string::npos) {
        auto it = long_of.find(e.path.substr(0, slash));
        parent_long = it != long_of.end() ? it->second : pcToUtf8(e.path.substr(0, slash));
      }
      r.files[i].long_path = parent_long.empty() ? name : parent_long + "\\" + name;
      if (e.kind == fat::EntryKind::kDirectory) long_of[e.path] = r.files[i].long_path;
      std::string fold_text = foldCase(name);
      const std::string short_fold = foldCase(r.files[i].short_name);
      if (short_fold != fold_text) fold_text += "\n" + short_fold;
      r.files[i].fold = fold_text;
    }
  }
  if (!diz.empty()) r.brought.emplace_back("", textLines(diz));
  for (const auto& [folder, text] : descript)
    for (const auto& [name, desc] : descriptIonLines(text)) {
      // The line names a file of that folder by its short or its long name.
      for (size_t i = 0; i < tree.entries.size(); ++i) {
        const fat::DirEntry& e = tree.entries[i];
        const size_t slash = e.path.rfind('\\');
        const std::string in = slash == std::string::npos ? "" : e.path.substr(0, slash);
        if (in != folder) continue;
        std::string up = e.long_name;
        for (char& c : up)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (e.short_name == name || (!up.empty() && up == name)) {
          r.brought.emplace_back(r.files[i].path, pcToUtf8(desc));
          break;
        }
      }
    }
  return r;
}

}  // namespace vx::shell
