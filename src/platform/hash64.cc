/*
 * Computes the 64-bit XXH64 hash of a block of bytes. Input of 32 bytes or more passes through
 * four accumulators that are then merged; what is left is mixed in by 8, 4 and single bytes, and a
 * final scramble follows. Constants, rotations and order all shape the result, so changing one
 * changes the hashes.
 */
#include "platform/hash64.h"

#include <cstring>

namespace talmor {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits) {
  // Bits must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
  return (value << bits) | (value >> (64 - bits));
}

// Little-endian reads, whatever the host's order and the alignment.
std::uint64_t read64(const unsigned char* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

std::uint32_t read32(const unsigned char* at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

std::uint64_t round(std::uint64_t accumulator, std::uint64_t input) {
  accumulator += input * kPrime2;
  accumulator = rotateLeft(accumulator, 31);
  return accumulator * kPrime1;
}

std::uint64_t mergeRound(std::uint64_t hash, std::uint64_t accumulator) {
  hash ^= round(0, accumulator);
  return hash * kPrime1 + kPrime4;
}

}  // namespace

std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed) {
  const unsigned char* at = static_cast<const unsigned char*>(data);
  const unsigned char* const end = at + size;
  std::uint64_t hash;
  if (size >= 32) {
    std::uint64_t v1 = seed + kPrime1 + kPrime2;
    std::uint64_t v2 = seed + kPrime2;
    std::uint64_t v3 = seed;
    std::uint64_t v4 = seed - kPrime1;
    // The last place where 32 bytes can still be read. With 70 bytes it is 38: stripes start at 0
    // and 32, and 6 bytes remain for one 4-byte step and two single ones.
    const unsigned char* const lastStripe = end - 32;
    do {
      v1 = round(v1, read64(at));
      v2 = round(v2, read64(at + 8));
      v3 = round(v3, read64(at + 16));
      v4 = round(v4, read64(at + 24));
      at += 32;
    } while (at <= lastStripe);
    hash = rotateLeft(v1, 1) + rotateLeft(v2, 7) + rotateLeft(v3, 12) + rotateLeft(v4, 18);
    hash = mergeRound(hash, v1);
    hash = mergeRound(hash, v2);
    hash = mergeRound(hash, v3);
    hash = mergeRound(hash, v4);
  } else {
    // Short input, also of size 0, where no byte is read.
    hash = seed + kPrime5;
  }
  hash += static_cast<std::uint64_t>(size);
  while (end - at >= 8) {
    hash ^= round(0, read64(at));
    hash = rotateLeft(hash, 27) * kPrime1 + kPrime4;
    at += 8;
  }
  if (end - at >= 4) {
    hash ^= static_cast<std::uint64_t>(read32(at)) * kPrime1;
    hash = rotateLeft(hash, 23) * kPrime2 + kPrime3;
    at += 4;
  }
  while (at < end) {
    hash ^= *at * kPrime5;
    hash = rotateLeft(hash, 11) * kPrime1;
    ++at;
  }
  // Multiplying carries only upwards, so the shifts bring high bits down to the low ones.
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace talmor
