/*
 * Turns an exception into one line of text and shows it in an error box. ReportUnexpectedError
 * describes the exception being handled at that moment, so it belongs inside a catch block.
 */
#include "brasmolt/error_report.h"

#include <new>

#include "brasmolt/ini_write_error.h"
#include "brasmolt/registry_error.h"

namespace brsm {

const char kApplicationErrorCaption[] = "Application Error";

std::string DescribeError(std::exception_ptr error) {
  if (!error) return "Unknown error: no message";
  try {
    // Rethrowing recovers the stored type. The bad_alloc handler must stay ahead of
    // std::exception, its base, or it would never be reached.
    std::rethrow_exception(error);
  } catch (const RegistryError& e) {
    return std::string("Registry error: ") + e.what();
  } catch (const IniWriteError& e) {
    return std::string("File error: ") + e.what();
  } catch (const std::bad_alloc&) {
    return "Out of memory: not enough memory for the work in progress";
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  } catch (...) {
    return "Unknown error: no message";
  }
}

int ReportUnexpectedError(MessageBoxPort& boxes) noexcept {
  // Building the text can itself throw when memory is short, and an exception leaving a noexcept
  // function would end the program.
  try {
    boxes.Show(DescribeError(std::current_exception()), kApplicationErrorCaption, BoxIcon::Stop,
               BoxButtons::Ok);
  } catch (...) {
    // Nothing more can be said: the exit code still tells.
  }
  return 1;
}

}  // namespace brsm
