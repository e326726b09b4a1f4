// TBrkApart: breaks one string into pieces at every occurrence of a separator
// and joins a list of pieces back into one string with that separator.
//
// The matcher keeps its list of source files as one ";"-separated string and
// converts between the two forms through one of these. Only Split() and
// Join() convert; assigning a property never does.
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/StringList.h"

class TBrkApart : public TComponent {
 public:
  explicit TBrkApart(TComponent* owner);
  ~TBrkApart() override;

  // The separator, matched byte for byte (letter case included).
  const std::string& BreakString() const { return breakString_; }
  void SetBreakString(std::string value) { breakString_ = std::move(value); }

  // The joined form: input of Split(), output of Join().
  const std::string& BaseString() const { return baseString_; }
  void SetBaseString(std::string value) { baseString_ = std::move(value); }

  // Whether Split() keeps empty pieces and Join() writes empty items.
  bool AllowEmptyString() const { return allowEmptyString_; }
  void SetAllowEmptyString(bool value) { allowEmptyString_ = value; }

  // The split form. Reading gives the component's own list, which the caller
  // may change in place; writing copies the given strings into it.
  TStringList& StringList() { return stringList_; }
  const TStringList& StringList() const { return stringList_; }
  void SetStringList(const TStringList& value) { stringList_.Assign(value); }

  // Replaces StringList with the pieces of BaseString. Occurrences of the
  // separator never overlap; an empty separator yields BaseString whole.
  void Split();
  // Replaces BaseString with the items of StringList joined by BreakString.
  // Without AllowEmptyString, empty items after the first are left out
  // together with their separator; an empty first item still leads.
  void Join();

 private:
  std::string breakString_;
  std::string baseString_;
  bool allowEmptyString_ = false;
  TStringList stringList_;
};
