// The report of an error that nobody handled: the box a program shows before it ends with exit
// code 1, or an exported function before it returns to its caller.
#pragma once

#include <exception>
#include <string>

#include "brasmolt/ports.h"

namespace brsm {

extern const char kApplicationErrorCaption[];  // "Application Error"

// "KIND: MESSAGE" for an error caught anywhere (a null pointer when there is none):
// "Registry error: Failed to create key qslfile", "Unknown error: no message".
std::string DescribeError(std::exception_ptr error);

// Shows the error box of the error being handled ("Application Error", stop icon, OK) and
// returns 1, the exit code of a program that it ends. Call it inside a catch block; it never
// throws.
int ReportUnexpectedError(MessageBoxPort& boxes) noexcept;

}  // namespace brsm
