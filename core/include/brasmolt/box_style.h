// The style word of a platform message box (the values of Windows' MB_* flags), so that the flags
// every box carries can be checked without Windows.
#pragma once

#include <cstdint>

#include "brasmolt/ports.h"

namespace brsm {

namespace box_flag {
constexpr uint32_t kOk = 0x0;
constexpr uint32_t kYesNo = 0x4;
constexpr uint32_t kIconStop = 0x10;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr uint32_t kTopmost = 0x40000;
}  // namespace box_flag

uint32_t MessageBoxStyle(BoxIcon icon, BoxButtons buttons, bool topmost);

}  // namespace brsm
