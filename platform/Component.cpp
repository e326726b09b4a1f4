#include "platform/Component.h"

#include <algorithm>

#include "platform/Ascii.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Children detach themselves from components_ as they die, so always take
  // the last one.
  while (!components_.empty()) delete components_.back();
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_)
    if (EqualIgnoringAsciiCase(c->Name(), name)) return c;
  return nullptr;
}
