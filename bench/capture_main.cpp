// The capture figures' tool (bench/figures.py, step "captures"):
//   vx-capture make KB RAW OUT.scp [revolutions]   an SCP of a raw image: 3%
//                                                  slow, wobbling, jittered
//   vx-capture make KB RAW OUT.hfe                 an HFE (version 1) of it
//   vx-capture decode FILE [times]                 decodes FILE `times` times
// decode prints the geometry, the sectors not read, and the median and best
// time of one decode in milliseconds (the file mapped once beforehand).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/capture_writer.h"
#include "media/hfe_image.h"
#include "media/scp_image.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

int usage() {
  std::fprintf(stderr, "usage: vx-capture make KB RAW OUT.scp|OUT.hfe [revolutions]\n"
                       "       vx-capture decode FILE [times]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  if (verb == "make" && argc >= 5) {
    const int kb = std::atoi(argv[2]);
    const std::string raw = readFile(argv[3]), out = argv[4];
    vxtest::CaptureOptions o;
    o.revolutions = argc > 5 ? std::atoi(argv[5]) : 3;
    o.speed = 1.03;
    o.wobble = 0.01;
    o.jitter = 0.15;
    const std::string file = endsWith(out, ".hfe") ? vxtest::hfeOfImage(raw, kb, false, o)
                                                   : vxtest::scpOfImage(raw, kb, o);
    std::ofstream(out, std::ios::binary) << file;
    return 0;
  }
  if (verb == "decode") {
    // Mapped as a reader of captures would: a flux capture is tens of MB.
    const int fd = open(argv[2], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
      std::printf("not decoded: cannot read %s\n", argv[2]);
      return 1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
      std::printf("not decoded: cannot map %s\n", argv[2]);
      return 1;
    }
    const int times = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const auto* data = static_cast<const uint8_t*>(map);
    std::vector<double> ms;
    vx::DecodedDiskette d;
    std::string why;
    bool ok = false;
    for (int i = 0; i < times; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ok = vx::looksLikeScp(data, size) ? vx::decodeScp(data, size, d, why)
                                        : vx::decodeHfe(data, size, d, why);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (!ok) {
      std::printf("not decoded: %s\n", why.c_str());
      return 1;
    }
    int unread = 0;
    for (int s : d.status) unread += s != 0;
    std::sort(ms.begin(), ms.end());
    std::printf("decoded %d/%d/%d, %d sectors not read, median %.2f ms, best %.2f ms\n", d.cylinders,
                d.heads, d.sectors_per_track, unread, ms[ms.size() / 2], ms[0]);
    return 0;
  }
  return usage();
}
