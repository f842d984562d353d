// A message pump without windows that calls the test's hooks: at every look at the messages, at
// every wait for one (which ends the wait loop once there is no hook, or after 10000 waits) and
// after every job, as the messages that arrived while it ran.
#pragma once

#include <functional>

#include "brasmolt/ports.h"

namespace brsm::test {

class FakePump : public WaitingPumpPort {
 public:
  void ProcessMessages() override {
    ++calls;
    if (on_pump) on_pump(calls);
  }
  bool HandleNextMessage() override {
    ++waits;
    if (waits > 10000 || !on_wait) return false;
    on_wait(waits);
    return true;
  }
  using WaitingPumpPort::RunWhileLooking;
  // With during_job, messages arrived while the job ran: the wait looked at them.
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>& look,
                       const std::function<void()>& beside) override {
    ++jobs;
    if (beside) beside();
    const bool ok = job();
    if (during_job) {
      look();
      during_job(jobs);
    }
    return ok;
  }

  int calls = 0, waits = 0, jobs = 0;
  std::function<void(int call)> on_pump;
  std::function<void(int wait)> on_wait;
  std::function<void(int job)> during_job;
};

}  // namespace brsm::test
