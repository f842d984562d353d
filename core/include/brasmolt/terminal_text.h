// Text from others (titles, paths, section names) on its way to a terminal.
#pragma once

#include <string>

namespace brsm {

// The text with its control characters written out, so that no escape sequence, carriage return
// or line break in a title reaches the terminal: "\t", "\n", "\r", "\e" and "\xNN" for the other
// bytes below 0x20 and for 0x7F. When `utf8` is set the C1 controls U+0080 to U+009F, which some
// terminals obey as well, become "\u0080" to "\u009f". Everything else stays as it is.
std::string TerminalSafe(const std::string& text, bool utf8);

}  // namespace brsm
