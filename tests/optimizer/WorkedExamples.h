// Every worked example of the engine, as one table: the example tests run it
// against the engine and the oracle, the browser-equivalence test through a
// browser's parser.
#pragma once

#include <string>
#include <vector>

#include "optimizer/HTMLCompressor.h"

enum Option : unsigned {
  kSimpleTags = 1,
  kCenter = 2,
  kInvCommas = 4,
  kSpaces = 8,
  kReturns = 16,
  kAllReturns = 32,
  kWebbots = 64,
  kBlockquoteToUl = 128,
  kDefaults = 0x100,
  // The thorough level's own options, alone or on top of the others.
  kVoidSlash = 0x200,
  kReferences = 0x400,
  kEndTags = 0x800,
};

// The options of a set of Option bits (kDefaults: the component's defaults,
// with any of the thorough level's bits added).
TCompressOptions MakeOptions(unsigned set);

struct Example {
  const char* name;
  unsigned options;
  std::string input;
  std::string expected;  // kSame: the input unchanged
};

inline constexpr const char* kSame = "\x01same";

// A small page with CR LF line ends that every option acts on.
extern const std::string kWorkedPage;

const std::vector<Example>& WorkedExamples();
