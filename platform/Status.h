// How the pure layer's file work says what went wrong: one small value
// instead of a Boolean plus a string here and errno there.
// A Status is either success or a failure with its context (by convention
// the file it concerns, or what was being done), the reason in words, and
// the errno behind it when the system gave one.
//
// Nothing here throws. Where a component promises a Boolean
// (THTMLCompressor's LoadFromFile and SaveToFile) or the window shows a
// failure in its error box (an exception), the conversion happens at that
// edge and nowhere else.
#pragma once

#include <string>

// The system's words for an errno value ("No such file or directory").
std::string ErrnoText(int err);

class Status {
 public:
  // Success.
  Status() = default;

  // A failure the system reported: the reason is ErrnoText(err).
  static Status IoError(std::string context, int err);
  // A failure in our own words ("not a regular file"); `err`, when given,
  // says which kind it is (EFBIG for a file over a size limit).
  static Status Error(std::string context, std::string reason, int err = 0);

  bool Ok() const { return !failed_; }
  const std::string& Context() const { return context_; }
  // The errno behind the failure (or the kind given to Error); 0 on success.
  int Errno() const { return errno_; }
  // Why, without the context: what a caller shows after its own framing
  // ("cannot replace it: " + Reason()).
  const std::string& Reason() const { return reason_; }
  // "CONTEXT: REASON", or the reason alone when there is no context; "" on
  // success.
  std::string ToString() const;

  // The same failure with more said after the reason ("; the complete
  // result is kept in ...").
  Status& AddToReason(const std::string& more) {
    reason_ += more;
    return *this;
  }

 private:
  bool failed_ = false;
  int errno_ = 0;
  std::string context_;
  std::string reason_;
};
