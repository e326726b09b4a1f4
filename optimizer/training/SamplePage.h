// Generated pages for the engine's benchmarks and for the run that trains
// its profile-guided build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A page of about `bytes` bytes in the shape of hand-written and
// tool-written HTML of the time (the same seed, the same page): CR LF lines,
// indentation, quoted attributes, centred paragraphs, strong and em, tables,
// a script, a preformatted block and FrontPage comments.
std::string RealisticPage(size_t bytes, uint64_t seed);
