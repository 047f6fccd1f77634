// Fixtures' random numbers: a seeded stream, the same on every machine and library.
#pragma once

#include <cstdint>

class SeededUniform {
 public:
  explicit SeededUniform(std::uint64_t seed) : seed_(seed) {}
  // The next number, uniform in lo..hi.
  double operator()(double lo, double hi) {
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(seed_ >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t seed_;
};
