// A small model of a parser's stack of open elements and of its list of
// active formatting elements, only to tell when a formatting element has
// been closed by something else (a block's end, a paragraph's close) while
// it stays in that list: a parser opens a copy of it again at the next
// text, white space included, so deleting that white space would change
// the tree. Where the model cannot follow, it says so too (Hazard), which
// only ever keeps white space.
//
// Fed every start and end tag in document order, under the names they are
// written with in the result (a renamed element under its new name).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "optimizer/Elements.h"

class OpenElements {
 public:
  bool Hazard() const { return lost_ || orphans_ > boundary_; }

  // Whether a table is open: outside one, a parser ignores the tags of a
  // table's parts.
  bool InTable() const { return tables_ > 0; }

  // Whether text here is a table's own, outside its cells: a parser moves
  // such text, with the white space beside it, in front of the table.
  bool InTableText() const { return depth_ > 0 && stack_[depth_ - 1].tableText; }

  // Whether an end tag of this element ends something: a parser ignores
  // one that closes nothing, but for "</p>" (an empty paragraph) and
  // "</br>" (a line break).
  bool EndActs(uint32_t key, uint32_t flags) const {
    static const uint32_t br = Id("br");
    if ((flags & kParagraph) || key == br) return true;
    const bool tablePart = (flags & kTablePart) != 0;
    if (tablePart && !InTable()) return false;
    for (size_t i = depth_; i-- > 0;) {
      const Node& node = stack_[i];
      if (node.key == key || (flags & node.flags & kHeading)) return true;
      if (tablePart) {
        if (Rank(node.flags) < 0) return false;
      } else if ((flags & kSpecial) ? (node.flags & kScope) : (node.flags & kSpecial)) {
        return false;
      }
    }
    return false;
  }

  // The element the parser adds to now, and the one around it: 0 when
  // there is none or the model has lost count.
  uint32_t CurrentKey() const { return depth_ > 0 && !lost_ ? stack_[depth_ - 1].key : 0; }
  uint32_t ParentKey() const { return depth_ > 1 && !lost_ ? stack_[depth_ - 2].key : 0; }

  // Text that is not white space: the parser opens copies of the
  // formatting elements closed by something else, here.
  void Text() { Reconstruct(); }

  void Start(uint32_t key, uint32_t flags) {
    if (orphans_ != boundary_ && Reconstructs(flags) && !(flags & kAnchor)) Reconstruct();
    if (flags & (kDocument | kVoid | kRawText | kRcdata | kPlaintext)) return;
    // A table closes an open paragraph only in a document with a doctype
    // that asks for it; the model keeps the paragraph, which can only keep
    // more white space.
    // Most start tags (inline ones) close nothing: one test for all.
    if (flags & (kClosesParagraph | kListItem | kDefinitionItem | kTablePart | kAnchor)) {
      if ((flags & kClosesParagraph) && !(flags & kTable) && open_[0] != 0) ClosePara();
      // A heading's start closes a heading that is the current node.
      if ((flags & kHeading) && depth_ > 0 && (stack_[depth_ - 1].flags & kHeading))
        PopTo(depth_ - 1, false);
      if ((flags & kListItem) && open_[1] != 0) CloseItem(kListItem);
      if ((flags & kDefinitionItem) && open_[2] != 0) CloseItem(kDefinitionItem);
      if ((flags & kTable) && InTableText()) {
        // A table started among a table's own parts ends that table first.
        for (size_t i = depth_; i-- > 0;) {
          if (stack_[i].flags & kTable) {
            PopTo(i, false);
            break;
          }
        }
      }
      if ((flags & kTablePart) && Rank(flags) > 0) {
        if (!InTable()) return;
        CloseTablePart(Rank(flags));
      }
      if ((flags & kAnchor) && (open_[3] != 0 || orphans_ != boundary_) &&
          (InList(key) || IsOrphan(key)))
        End(key, flags);
      if (flags & kAnchor) Reconstruct();
    }
    if (depth_ == kDepth) {
      lost_ = true;
      return;
    }
    Node node{};
    node.key = key;
    node.flags = flags;
    node.seq = ++seq_;
    if (flags & kMarker) {
      node.outerBoundary = boundary_;
      node.orphansAtPush = orphans_;
      boundary_ = orphans_;
    }
    Push(node);
  }

  void End(uint32_t key, uint32_t flags) {
    if (flags & (kDocument | kVoid | kRawText | kRcdata | kPlaintext)) return;
    if (flags & kFormatting) {
      // Looked for back to the last marker, as the list is; one open past a
      // scope's edge (a table) is out of reach, and its end tag ignored.
      bool inScope = true;
      for (size_t i = depth_; i-- > 0;) {
        if (stack_[i].key == key) {
          if (!inScope) return;
          bool block = false;
          for (size_t j = i + 1; j < depth_; ++j) block = block || (stack_[j].flags & kSpecial);
          if (block) {
            RemoveFormattingAbove(i);
          } else {
            PopTo(i, true);
          }
          return;
        }
        if (stack_[i].flags & kMarker) break;
        if (stack_[i].flags & kScope) inScope = false;
      }
      if (RemoveOrphan(key)) return;
    }
    const bool tablePart = (flags & kTablePart) != 0;
    if (tablePart && !InTable()) return;
    for (size_t i = depth_; i-- > 0;) {
      const Node& node = stack_[i];
      if (node.key == key || (flags & node.flags & kHeading)) {
        PopTo(i, true);
        return;
      }
      if (tablePart) {
        if (Rank(node.flags) < 0) return;  // not past the table
      } else if ((flags & kSpecial) ? (node.flags & kScope) : (node.flags & kSpecial)) {
        return;
      }
    }
  }

 private:
  static constexpr size_t kDepth = 256;
  static constexpr size_t kOrphans = 64;
  struct Node {
    uint32_t key;
    uint32_t flags;
    uint32_t outerBoundary;
    uint32_t orphansAtPush;
    uint32_t seq;    // formatting elements: their place in the parser's list
    bool tableText;  // text above it is a table's own
  };

  static uint32_t Id(const char* name) { return LookUpElement(name, std::strlen(name)).id; }

  // -1 for the table itself, 3 for cells, 2 for rows, 1 for the rest of a
  // table's parts, 0 for anything else.
  static int Rank(uint32_t flags) {
    if (flags & kTable) return -1;
    if (flags & kTableCell) return 3;
    if (flags & kTableRow) return 2;
    if (flags & kTableSection) return 1;
    return 0;
  }

  // How many paragraphs, list items, definition items and links are open,
  // so that most tags need no look down the stack.
  void Count(uint32_t flags, int by) {
    if (!(flags & (kParagraph | kListItem | kDefinitionItem | kAnchor))) return;
    if (flags & kParagraph) open_[0] += by;
    if (flags & kListItem) open_[1] += by;
    if (flags & kDefinitionItem) open_[2] += by;
    if (flags & kAnchor) open_[3] += by;
  }

  // Puts a node on the stack, knowing whether text above it is a table's own.
  void Push(Node node) {
    const int rank = (node.flags & kTablePart) ? Rank(node.flags) : 0;
    if (rank != 0) {
      node.tableText = rank < 3 && !(node.flags & kMarker);
    } else {
      node.tableText = depth_ > 0 && stack_[depth_ - 1].tableText;
    }
    if (rank < 0) ++tables_;
    Count(node.flags, +1);
    stack_[depth_++] = node;
  }

  // The start tags before which a parser opens those copies: inline
  // elements, the formatting ones, and a few special ones of the same kind.
  static bool Reconstructs(uint32_t flags) { return !(flags & kSpecial) || (flags & kReopens); }

  // The parser opens again only the entries of its list after the last one
  // still open, oldest first; each goes back on the stack.
  void Reconstruct() {
    if (orphans_ == boundary_) return;
    uint32_t lastOpen = 0;
    for (size_t i = depth_; i-- > 0;) {
      if (stack_[i].flags & kMarker) break;
      if (stack_[i].flags & kFormatting) lastOpen = std::max(lastOpen, stack_[i].seq);
    }
    // In the list's order, which is the order they were opened in.
    for (uint32_t j = boundary_ + 1; j < orphans_; ++j) {
      const Node node = orphan_[j];
      uint32_t k = j;
      for (; k > boundary_ && orphan_[k - 1].seq > node.seq; --k) orphan_[k] = orphan_[k - 1];
      orphan_[k] = node;
    }
    uint32_t kept = boundary_;
    for (uint32_t j = boundary_; j < orphans_; ++j) {
      const Node node = orphan_[j];
      if (node.seq < lastOpen || depth_ == kDepth) {
        if (depth_ == kDepth) lost_ = true;
        orphan_[kept++] = node;
        continue;
      }
      Push(node);
    }
    orphans_ = kept;
  }

  bool InList(uint32_t key) const {
    for (size_t i = depth_; i-- > 0;) {
      if (stack_[i].key == key) return true;
      if (stack_[i].flags & kMarker) return false;
    }
    return false;
  }

  void ClosePara() {
    static const uint32_t p = Id("p");
    for (size_t i = depth_; i-- > 0;) {
      if (stack_[i].key == p) {
        PopTo(i, false);
        return;
      }
      if (stack_[i].flags & kScope) return;
    }
  }

  void CloseItem(uint32_t itemFlag) {
    static const uint32_t address = Id("address"), div = Id("div");
    for (size_t i = depth_; i-- > 0;) {
      const Node& node = stack_[i];
      if (node.flags & itemFlag) {
        PopTo(i, false);
        return;
      }
      const bool passable = (node.flags & kParagraph) || node.key == address || node.key == div;
      if ((node.flags & kSpecial) && !passable) return;
    }
  }

  // A new cell ends the open cell, a new row the open row, a new section
  // the open section, each with what is inside it, in the same table.
  void CloseTablePart(int rank) {
    if (InTableText()) {
      // Among a table's own parts the parser first clears the stack back
      // to the table, its section or row: what was moved out of the table
      // and is still open ends.
      size_t i = depth_;
      while (i > 0 && Rank(stack_[i - 1].flags) == 0) --i;
      if (i < depth_) PopTo(i, false);
    }
    size_t target = depth_;
    for (size_t i = depth_; i-- > 0;) {
      const int r = Rank(stack_[i].flags);
      if (r < 0) break;
      if (r >= rank) target = i;
      if ((stack_[i].flags & kMarker) && r == 0) break;
    }
    if (target < depth_) PopTo(target, false);
  }

  // Pops the elements from index k up. Formatting elements among them stay
  // in the parser's list (orphans), unless a marker below them goes too,
  // which clears them; the element at k itself leaves the list when it is
  // the one its end tag names.
  void PopTo(size_t k, bool ownEnd) {
    if (k + 1 == depth_ && !(stack_[k].flags & (kMarker | kTable))) {
      // The usual case: the element on top ends.
      const Node& node = stack_[k];
      Count(node.flags, -1);
      depth_ = k;
      if ((node.flags & kFormatting) && !ownEnd) AddOrphan(node);
      return;
    }
    size_t marker = depth_;
    for (size_t j = k; j < depth_; ++j) {
      if (stack_[j].flags & kMarker) {
        marker = j;
        break;
      }
    }
    if (marker < depth_) {
      // The list is cleared back to that marker.
      orphans_ = std::min(orphans_, stack_[marker].orphansAtPush);
      boundary_ = stack_[marker].outerBoundary;
    }
    for (size_t i = k; i < depth_; ++i) {
      if (Rank(stack_[i].flags) < 0) --tables_;
      Count(stack_[i].flags, -1);
    }
    for (size_t i = k; i < marker; ++i) {
      if (!(stack_[i].flags & kFormatting)) continue;
      if (i == k && ownEnd) continue;
      AddOrphan(stack_[i]);
    }
    depth_ = k;
  }

  // A formatting element's end with a block inside it: the parser moves
  // things about; every formatting element above it is counted as an
  // orphan, which can only keep more white space.
  void RemoveFormattingAbove(size_t i) {
    size_t to = i;
    for (size_t j = i + 1; j < depth_; ++j) {
      if (stack_[j].flags & kFormatting) {
        AddOrphan(stack_[j]);
        continue;
      }
      stack_[to++] = stack_[j];
    }
    depth_ = to;
  }

  void AddOrphan(const Node& node) {
    if (orphans_ == kOrphans) {
      lost_ = true;
      return;
    }
    orphan_[orphans_++] = node;
  }

  bool IsOrphan(uint32_t key) const {
    for (uint32_t i = orphans_; i-- > boundary_;)
      if (orphan_[i].key == key) return true;
    return false;
  }

  bool RemoveOrphan(uint32_t key) {
    for (uint32_t i = orphans_; i-- > boundary_;) {
      if (orphan_[i].key == key) {
        for (uint32_t j = i + 1; j < orphans_; ++j) orphan_[j - 1] = orphan_[j];
        --orphans_;
        return true;
      }
    }
    return false;
  }

  Node stack_[kDepth];
  size_t depth_ = 0;
  Node orphan_[kOrphans];
  uint32_t orphans_ = 0;
  uint32_t boundary_ = 0;
  size_t tables_ = 0;
  int open_[4] = {0, 0, 0, 0};  // paragraphs, list items, definitions, links
  uint32_t seq_ = 0;
  bool lost_ = false;
};
