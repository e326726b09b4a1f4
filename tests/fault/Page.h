// The page the fault tests feed marklean-cli (tests/support/Page.h), and what
// the CLI must make of it.
#pragma once

#include <string>

#include "tests/optimizer/Oracle.h"
#include "tests/support/Page.h"

using testsupport::kPage;

// What the default options make of `doc`, by the slow literal oracle.
inline std::string Optimized(const std::string& doc) {
  return OracleOptimize(doc, TCompressOptions{});
}
