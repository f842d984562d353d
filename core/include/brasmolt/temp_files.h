// Temporary files beside the files we write: names drawn afresh for each file, and the removal of
// the ones that a write which never ended (a killed process) left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "brasmolt/ports.h"

namespace brsm {

// A temporary file older than this is left over from a write that never ended; a younger one may
// belong to another writer, still at work.
constexpr int64_t kStaleTemporaryNs = int64_t{60} * 1000000000;

// `digits` lower-case hexadecimal digits (at most 8), drawn afresh at each call: two calls in one
// process never give the same ones in a row, and other processes start elsewhere. A name made
// with them may still be taken: create the file exclusively and draw again on a clash.
std::string TemporaryDigits(size_t digits);
// Whether text holds lower-case hexadecimal digits only from `from` to its end (and at least one).
bool AreTemporaryDigits(const std::string& text, size_t from);

// Removes the files in `folder` (a path that ends with its separator, or "") whose names begin
// with `prefix` (compared as the platform compares names), that `ours` accepts and that are older
// than kStaleTemporaryNs by the file port's clock. Nothing happens where the port has no clock.
void RemoveStaleTemporaries(FilePort& files, const std::string& folder, const std::string& prefix,
                            const std::function<bool(const std::string& name)>& ours);

}  // namespace brsm
