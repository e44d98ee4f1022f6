// Hash64: a fast non-cryptographic 64-bit hash of a byte range (the XXH64
// function, so its values can be checked against any other implementation
// of it). Used to tell whether a file still holds the bytes it held, and as
// the checksum of the state file; it is no defence against someone who
// wants a collision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talmor {

// The XXH64 value of `size` bytes at `data` with the given seed. Any bytes,
// any alignment; never throws.
std::uint64_t hash64(const void* data, std::size_t size, std::uint64_t seed = 0);

inline std::uint64_t hash64(std::string_view bytes, std::uint64_t seed = 0) {
  return hash64(bytes.data(), bytes.size(), seed);
}

}  // namespace talmor
