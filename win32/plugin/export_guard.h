// Keeps exceptions inside the library. Winamp and the launcher call the exports from modules with
// a C++ runtime of their own, so an exception that left an export would end the whole process.
#pragma once

#include <utility>

#include "brasmolt/error_report.h"
#include "win_ports.h"

namespace brsm {

// Runs body and returns its result; an error escaping it is reported in an "Application Error"
// box and gives fallback instead.
template <typename Result, typename Body>
Result Guarded(Result fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    WinMessageBoxPort boxes;
    ReportUnexpectedError(boxes);
    return fallback;
  }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    WinMessageBoxPort boxes;
    ReportUnexpectedError(boxes);
  }
}

}  // namespace brsm
