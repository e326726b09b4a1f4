// The page the marklean-cli tests feed the program, in both the everyday
// tests (tests/cli) and the fault tests (tests/fault).
#pragma once

#include <string>

namespace testsupport {

// A small page every default option has work in (spaces and line breaks
// by tags, <strong>, a centred paragraph, quotes to drop and quotes to
// keep), so that a run that did nothing cannot pass for one that worked.
inline const std::string kPage =
    "<html>\r\n<body>\r\n<p align=\"center\">Hello   <strong>world</strong></p>\r\n"
    "<img src=\"a.gif\" alt=\"Two words\">\r\n</body>\r\n</html>\r\n";

}  // namespace testsupport
