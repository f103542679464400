#pragma once

#include <cstdint>
#include <string_view>

namespace kestrani::market {

// Every choice the simulator makes is a function of the seed and a name (never
// of timing or request order), so the same seed gives the same bytes.

inline uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

inline uint64_t hash_text(std::string_view text, uint64_t seed) {
  uint64_t h = 0xCBF29CE484222325ULL ^ mix64(seed);
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ULL;
  }
  return mix64(h);
}

// A small splitmix64 stream.
class DetRandom {
public:
  explicit DetRandom(uint64_t seed) : state_(seed) {}
  DetRandom(uint64_t seed, std::string_view name) : state_(hash_text(name, seed)) {}

  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); 0 when n is 0.
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }
  // Uniform in [low, high].
  long long between(long long low, long long high) {
    return high <= low ? low : low + static_cast<long long>(below(high - low + 1));
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
  uint64_t state_;
};

} // namespace kestrani::market
