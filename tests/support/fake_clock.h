// A clock and locale that say what the test sets: fixed texts, and a tick count that each
// reading moves on by `step` milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "brasmolt/ports.h"

namespace brsm::test {

class FakeClock : public ClockPort {
 public:
  std::string LongTimeText() override { return time; }
  std::string ShortDateText() override { return date; }
  uint32_t MillisecondsOfDay() override { return ms; }
  char DecimalSeparator() override { return separator; }
  uint64_t TickMs() override { return tick += step; }

  std::string time = "21:07:35";
  std::string date = "16.12.2026";
  uint32_t ms = 76055123;
  char separator = ',';
  uint64_t tick = 0, step = 0;
};

}  // namespace brsm::test
