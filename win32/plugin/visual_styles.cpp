/*
 * The constructor creates and activates a context from the library's resources; the destructor
 * undoes only the steps that succeeded.
 */
#include "visual_styles.h"

namespace brsm {

VisualStylesScope::VisualStylesScope(HINSTANCE library) {
  ACTCTXA ctx = {};
  ctx.cbSize = sizeof ctx;
  ctx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ctx.hModule = library;
  ctx.lpResourceName = MAKEINTRESOURCEA(2);
  context_ = CreateActCtxA(&ctx);
  if (context_ != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(context_, &cookie_) != FALSE;
}

VisualStylesScope::~VisualStylesScope() {
  // The activation stack belongs to the thread: destroy scopes where they were built, innermost
  // first.
  if (active_) DeactivateActCtx(0, cookie_);
  if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

}  // namespace brsm
