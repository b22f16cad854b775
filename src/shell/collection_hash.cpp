/*
 * Computes CRC-32 and SHA-1 over input that arrives in pieces and gives the results as lower-case
 * hex. Crc32 folds bytes straight into one 32-bit state through shared lookup tables. Sha1 gathers
 * input into 64-byte blocks and hands them to blocks(), which runs either the processor's SHA
 * instructions or the portable block(), both working on the same five words of state. Sha1::hex()
 * pads by way of update() and so changes the object, while Crc32::hex() leaves its state alone and
 * more input may follow.
 */
#include "shell/collection_hash.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vx::shell {
namespace {

// Eight tables: the CRC of a byte, then of that byte followed by 1..7 zero
// bytes, so that eight bytes are taken at a time.
struct CrcTables {
  uint32_t t[8][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Byte 80h shows the reflected order: seven shifts bring its bit down to bit 0, and the
      // eighth step drops it and xors in the polynomial, so t[0][0x80] is EDB88320h.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};
const CrcTables& crcTables() {
  static const CrcTables tables;
  return tables;
}

std::string hexOf(const uint8_t* bytes, size_t n) {
  static const char* const kHex = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

inline uint32_t rol(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline uint32_t be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

#if defined(__x86_64__)
// The SHA extensions of x86 processors: four rounds an instruction. The
// message words of group g (rounds 4g to 4g+3) are made over the three
// groups before it: sha1msg1 three groups ahead, an exclusive or two
// ahead, sha1msg2 one ahead.
template <int g>
__attribute__((target("sha,sse4.1"))) inline void shaGroup(__m128i& abcd, __m128i (&e)[2],
                                                            __m128i (&msg)[4]) {
  // The two E slots swap roles with each group: one receives abcd as it stood before the rounds,
  // and the next group's sha1nexte takes its E from the top word of that, rotated by 30. Group 0
  // adds plainly because its slot already holds a finished E.
  __m128i& in = e[g & 1];
  __m128i& out = e[(g + 1) & 1];
  if constexpr (g == 0)
    in = _mm_add_epi32(in, msg[0]);
  else
    in = _mm_sha1nexte_epu32(in, msg[g % 4]);
  out = abcd;
  // The words of group 4, for instance, grow in msg[0]: sha1msg1 in group 1, the xor in group 2,
  // sha1msg2 here in group 3. The bounds of 19 end the schedule with the last group.
  if constexpr (g >= 3 && g + 1 <= 19) msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], msg[g % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, in, g / 5);
  if constexpr (g >= 1 && g + 3 <= 19) msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], msg[g % 4]);
  if constexpr (g >= 2 && g + 2 <= 19) msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], msg[g % 4]);
}

template <int... g>
__attribute__((target("sha,sse4.1"))) inline void shaGroups(__m128i& abcd, __m128i (&e)[2],
                                                             __m128i (&msg)[4],
                                                             std::integer_sequence<int, g...>) {
  (shaGroup<g>(abcd, e, msg), ...);
}

__attribute__((target("sha,sse4.1"))) void sha1BlocksNi(uint32_t* state, const uint8_t* p,
                                                          size_t blocks) {
  // Reverses all 16 bytes, which turns big-endian words into native ones and puts the first word
  // in the top lane, where the SHA instructions expect it. The 0x1B shuffles reverse the state
  // words for the same reason.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abcd_save = abcd, e_save = e0;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), mask);
    __m128i e[2] = {e0, _mm_setzero_si128()};
    shaGroups(abcd, e, msg, std::make_integer_sequence<int, 20>{});
    // After group 19 (odd) the next E stands in e[0].
    e0 = _mm_sha1nexte_epu32(e[0], e_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool haveShaNi() {
  static const bool have = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
  return have;
}
#endif

}  // namespace

bool Sha1::portable_only = false;

// n counts 64-byte blocks, not bytes.
void Sha1::blocks(const uint8_t* p, size_t n) {
#if defined(__x86_64__)
  if (!portable_only && haveShaNi()) {
    sha1BlocksNi(h_.data(), p, n);
    return;
  }
#endif
  for (; n > 0; --n, p += 64) block(p);
}

void Crc32::update(const uint8_t* p, size_t n) {
  const auto& t = crcTables().t;
  uint32_t c = state_;
  while (n >= 8) {
    const uint32_t lo = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    // The first byte has seven more after it and so takes t[7]; the last takes t[0]. Only the
    // first four bytes meet the old CRC, which is 32 bits wide.
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
  state_ = c;
}

std::string Crc32::hex() const {
  const uint32_t v = value();
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return hexOf(b, 4);
}

Sha1::Sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::block(const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = be32(p + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  // The caller works out f from b, c and d before the call, so moving the variables along in here
  // can't disturb it.
  auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
    const uint32_t t = rol(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rol(b, 30);
    b = a;
    a = t;
  };
  for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
  for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
  for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
  for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Sha1::update(const uint8_t* p, size_t n) {
  length_ += n;
  // With 60 bytes held and 200 coming in, 4 fill the buffer and it is hashed, 192 go through as
  // three blocks straight from the input, and 4 stay behind. On return buffered_ is always below
  // 64.
  if (buffered_ > 0) {
    const size_t take = std::min(n, 64 - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < 64) return;
    blocks(buffer_.data(), 1);
    buffered_ = 0;
  }
  if (n >= 64) {
    blocks(p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  std::memcpy(buffer_.data(), p, n);
  buffered_ = n;
}

std::string Sha1::hex() {
  // Taken before the padding, because update() adds the padding bytes to length_ too.
  const uint64_t bits = length_ * 8;
  const uint8_t one = 0x80;
  // After a 3-byte message, 80h makes 4 bytes, 52 zeros reach 56, and the length fills the block.
  // With 60 bytes held, the zeros finish that block and run on to 56 in the next.
  update(&one, 1);
  const uint8_t zero = 0;
  while (buffered_ != 56) update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  update(len, 8);
  uint8_t out[20];
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h_[i] >> (24 - 8 * k));
  return hexOf(out, 20);
}

std::string sha1Hex(std::string_view bytes) {
  Sha1 s;
  s.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return s.hex();
}

std::string crc32Hex(std::string_view bytes) {
  Crc32 c;
  c.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return c.hex();
}

}  // namespace vx::shell
