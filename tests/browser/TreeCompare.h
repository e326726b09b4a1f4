// Compares what a browser builds from two documents: both are parsed by
// gumbo (an HTML5 parser, the parsing algorithm browsers use) and the two
// trees are walked side by side.
//
// The optimizer changes some things on purpose, and those are not counted:
//   - strong, em, strike and blockquote read as b, i, s and ul, and a p whose
//     only attribute is align=center reads as center without it;
//   - white space in text and in attribute values, compared with each run
//     of it made one space and none at either end (of a value, or of the
//     text between two elements, comments left out): the white-space
//     options exist to change it. Inside pre and textarea, whose text the
//     options leave alone, text is compared byte for byte;
//   - comments (webbot comments go).
// The text a reader sees is compared as a whole as well: the words in order,
// white space made one space and the edges of blocks, list items, table
// parts and the document's structure one line end. So a word joined to the
// next (a deleted line break before a link) is a difference.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TreeDifferences {
  size_t valuesChanged = 0;           // an attribute on both sides, another value
  size_t attributesChanged = 0;       // an attribute on one side only
  size_t textChanged = 0;             // text that differs beyond white space
  size_t structureChanged = 0;        // a node whose children differ in number or name
  bool doctypeChanged = false;        // doctype name, identifiers or quirks mode
  bool readerTextChanged = false;     // the words a reader sees, in order
  std::vector<std::string> examples;  // the first few, each with its path

  size_t Total() const {
    return valuesChanged + attributesChanged + textChanged + structureChanged +
           (doctypeChanged ? 1 : 0) + (readerTextChanged ? 1 : 0);
  }
};

// The differences between the trees of `before` and `after`; at most
// `maxExamples` of them are described.
TreeDifferences CompareTrees(const std::string& before, const std::string& after,
                             size_t maxExamples = 5);
