// The checksums the collection keeps of every image and file: CRC-32 (the
// one of zip and PNG: polynomial EDB88320h reflected, start and end
// inverted) and SHA-1 (FIPS 180-4), fed piece by piece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::shell {

class Crc32 {
 public:
  void update(const uint8_t* data, size_t length);
  uint32_t value() const { return ~state_; }
  std::string hex() const;  // 8 lower-case hex digits

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

class Sha1 {
 public:
  Sha1();
  void update(const uint8_t* data, size_t length);
  // The digest as 40 lower-case hex digits; the object is used up.
  std::string hex();
  // The plain code even where the processor has SHA instructions (tests
  // hold both to the same values).
  static bool portable_only;

 private:
  void block(const uint8_t* p);
  void blocks(const uint8_t* p, size_t n);
  std::array<uint32_t, 5> h_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

std::string sha1Hex(std::string_view bytes);
std::string crc32Hex(std::string_view bytes);

}  // namespace vx::shell
