// One run of marklean-cli over its inputs: the list of files to do (folders
// walked for -r), worker threads that each hold one file at a time, and the
// reports, which reach standard error in input order whatever order the
// files finish in.
#pragma once

#include <cstdint>

#include "cli/CommandLine.h"

namespace cli {

// Does everything `options` asks for; returns the exit status (0 when every
// file succeeded, 1 when any failed).
int RunBatch(const CliOptions& options);

}  // namespace cli
