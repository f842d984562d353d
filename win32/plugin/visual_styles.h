// The library's own activation context: its manifest (resource 2) asks for the common controls
// version 6, so that the windows it creates are themed wherever themes are on. The host's
// manifest does not speak for a plug-in.
#pragma once

#include <windows.h>

namespace brsm {

// Activates the library's context for the life of the object; windows created meanwhile keep
// the controls of that version. Without the context (an old system) nothing changes.
class VisualStylesScope {
 public:
  explicit VisualStylesScope(HINSTANCE library);
  ~VisualStylesScope();
  VisualStylesScope(const VisualStylesScope&) = delete;
  VisualStylesScope& operator=(const VisualStylesScope&) = delete;

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

}  // namespace brsm
