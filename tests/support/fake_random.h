// A random source that gives the draws a test queues, each taken modulo the range asked for, and
// records the seeds and the ranges.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm::test {

class ScriptedRandom : public RandomPort {
 public:
  void Seed(uint32_t seed) override { seeds.push_back(seed); }
  // Once the queue is down to its last draw, that one is given again, or 0 without repeat_last
  // (and 0 when nothing was queued).
  uint32_t Next(uint32_t range) override {
    ranges.push_back(range);
    if (draws.empty()) return 0;
    const uint32_t v = draws.front();
    if (draws.size() > 1 || !repeat_last) draws.pop_front();
    return range ? v % range : 0;
  }

  std::deque<uint32_t> draws;
  bool repeat_last = true;
  std::vector<uint32_t> seeds, ranges;
};

}  // namespace brsm::test
