// An ordered list of byte strings, as the splitter and the matcher hand them
// around. Strings are never decoded.
#pragma once

#include <string>
#include <vector>

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // Appends and returns the new item's index.
  int Add(std::string s) {
    items_.push_back(std::move(s));
    return Count() - 1;
  }
  void Clear() { items_.clear(); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  // Replaces the contents with copies of other's strings.
  void Assign(const TStringList& other) { items_ = other.items_; }

  std::string& operator[](int index) { return items_.at(index); }
  const std::string& operator[](int index) const { return items_.at(index); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  bool operator==(const TStringList&) const = default;

 private:
  std::vector<std::string> items_;
};
