// The base of every named, owned piece of the program.
//
// A TComponent may have an owner; the owner deletes what it owns when it is
// deleted itself (newest first), and a component deleted on its own leaves
// its owner's list. Pure C++: the engine, the matcher and the CLI use it
// without any GUI toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(index); }
  // The owned component with this name (ASCII case ignored), or null.
  TComponent* FindComponent(std::string_view name) const;

 private:
  TComponent* owner_;
  std::string name_;
  intptr_t tag_ = 0;
  std::vector<TComponent*> components_;
};
