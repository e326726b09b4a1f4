// Planning a run of marklean-cli: the inputs turned into one job per file
// (folders walked for -r, depth first in byte order), each with where its
// result goes; and the checks that refuse a run, or one of its files, before
// anything is touched (two results for one name, a result or a backup over
// another input, the same file named twice).
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Job.h"

namespace cli {

struct BatchPlan {
  std::vector<Job> jobs;  // in input order
  // Lines that refuse the whole run before anything is touched, and the
  // exit status for them (2: a usage error).
  std::vector<std::string> refusals;
  int refusalStatus = 1;
};

BatchPlan PlanBatch(const CliOptions& options);

}  // namespace cli
