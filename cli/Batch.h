// One run of marklean-cli over its inputs: the list of files to do (folders
// walked for -r), worker threads that each hold one file at a time, and the
// reports, which reach standard error in input order whatever order the
// files finish in.
#pragma once

#include <cstdint>

#include "cli/CommandLine.h"

namespace cli {

// The saving in percent as the window's result page shows it:
// 100 - (after / before) * 100 with a 64-bit mantissa, in that order, then
// the nearest integer with halves to even. Nothing to save from nothing: 0
// when `before` is 0.
long SavingPercent(int64_t before, int64_t after);

// Does everything `options` asks for; returns the exit status (0 when every
// file succeeded, 1 when any failed).
int RunBatch(const CliOptions& options);

}  // namespace cli
