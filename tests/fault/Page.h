// The page the CLI's fault tests feed it, and what the CLI must make of it.
#pragma once

#include <string>

#include "tests/optimizer/Oracle.h"

// A page every default option has work in, so that a run that did nothing
// cannot pass for one that worked.
inline const std::string kPage =
    "<html>\r\n<body>\r\n<p align=\"center\">Hello   <strong>world</strong></p>\r\n"
    "<img src=\"a.gif\" alt=\"Two words\">\r\n</body>\r\n</html>\r\n";

// What the default options make of `doc`, by the slow literal oracle.
inline std::string Optimized(const std::string& doc) {
  return OracleOptimize(doc, TCompressOptions{});
}
