/*
 * Splits BaseString at each non-overlapping occurrence of BreakString into StringList, and joins
 * StringList back; AllowEmptyString decides whether empty pieces are kept.
 */
#include "matching/Brkapart.h"

TBrkApart::TBrkApart(TComponent* owner) : TComponent(owner) {}

TBrkApart::~TBrkApart() = default;

void TBrkApart::Split() {
  stringList_.Clear();
  auto keep = [this](std::string piece) {
    if (!piece.empty() || allowEmptyString_) stringList_.Add(std::move(piece));
  };
  if (breakString_.empty()) {
    keep(baseString_);
    return;
  }
  // An empty remainder (also after a trailing separator) is one last piece.
  size_t start = 0;
  for (;;) {
    size_t found = baseString_.find(breakString_, start);
    if (found == std::string::npos) {
      keep(baseString_.substr(start));
      return;
    }
    keep(baseString_.substr(start, found - start));
    // The search resumes after the whole separator, so splitting "aaa" at "aa" gives "" and "a".
    start = found + breakString_.size();
  }
}

void TBrkApart::Join() {
  std::string joined;
  for (int i = 0; i < stringList_.Count(); ++i) {
    const std::string& item = stringList_[i];
    if (i == 0) {
      joined = item;
    } else if (!item.empty() || allowEmptyString_) {
      joined += breakString_;
      joined += item;
    }
  }
  // An empty list leaves BaseString empty.
  baseString_ = std::move(joined);
}
