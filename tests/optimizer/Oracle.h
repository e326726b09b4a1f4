// A slow, literal model of the optimizer pipeline, kept only for tests.
//
// Every pass here edits a std::string exactly the way the engine's rules are
// worded: one scan position, and every removal shifts the rest of the text
// left (erase), every lengthening shifts it right (insert). It is quadratic
// on purpose: it is the reference the fast in-place engine is compared with,
// in the example tables, the randomized differential test and the fuzzers.
#pragma once

#include <cstdint>
#include <string>

#include "optimizer/HTMLCompressor.h"

// The whole pipeline, in the engine's order, on a copy of `doc`.
std::string OracleOptimize(std::string doc, const TCompressOptions& options);

// The options from the low bits, in the component's order
// (bit 0 SimpleTags ... bit 7 BlockquoteToUl, then CollapseText, Comments,
// VoidSlash, References, EndTags), so random and fuzzed inputs reach every
// option set.
TCompressOptions OptionsFromBits(uint64_t bits);

// The options as "+SimpleTags -Center ...", for failure reports.
std::string DescribeOptions(const TCompressOptions& options);
