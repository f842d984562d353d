// The random-number generator of both platforms, so that a seed gives the same draws everywhere.
#pragma once

#include "brasmolt/ports.h"

namespace brsm {

class LcgRandomPort : public RandomPort {
 public:
  void Seed(uint32_t seed) override { state_ = seed; }
  uint32_t Next(uint32_t range) override {
    // A 32-bit linear congruential generator; the draw is the high part of the product of the
    // state and the range, so every value of the range is equally likely to a few parts in 2^32.
    state_ = state_ * 0x08088405u + 1u;
    return static_cast<uint32_t>((static_cast<uint64_t>(state_) * range) >> 32);
  }

 private:
  uint32_t state_ = 0;
};

}  // namespace brsm
