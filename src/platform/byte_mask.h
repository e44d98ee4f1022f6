// ByteMask: which of 64 bytes equal a given byte, as the bits of one word.
//
// The log is scanned for line ends and blanks 64 bytes at a time: one mask
// answers where the next line end, blank or word is with a count of
// trailing zero bits, instead of a test and a branch for every character.
// With SSE2 (every x86-64) the mask takes four compares; elsewhere a plain
// loop builds the same bits.
//
// byteMask reads exactly 64 bytes at p, all of which must be readable
// (callers keep kMaskReach bytes of room after their text); bits for bytes
// past the text must be cut off with bytesBelow(). Nothing here throws.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talmor {

inline constexpr std::size_t kMaskReach = 64;

// Bit i set when p[i] == c, for i in 0..63.
inline std::uint64_t byteMask(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const auto bits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * part);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    if (p[i] == c) mask |= std::uint64_t{1} << i;
  }
  return mask;
#endif
}

// Bit i set when p[i] is either byte.
inline std::uint64_t byteMask(const char* p, char c1, char c2) {
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(c1);
  const __m128i second = _mm_set1_epi8(c2);
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i equal =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(equal));
    mask |= static_cast<std::uint64_t>(bits) << (16 * part);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 64; ++i) {
    if (p[i] == c1 || p[i] == c2) mask |= std::uint64_t{1} << i;
  }
  return mask;
#endif
}

// The bits of the first `count` bytes (all 64 when count >= 64).
inline std::uint64_t bytesBelow(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Index of the lowest set bit; mask must not be 0.
inline std::size_t firstBit(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask));
}

}  // namespace talmor
