// How the pure layer's file work says what went wrong: one small value
// instead of a Boolean plus a string here and errno there.
// A Status is either success or a failure of one kind (Code), with its
// context (by convention the file it concerns, or what was being done), the
// reason in words, and the errno behind it when the system gave one.
// Callers decide by the kind; the words are only ever shown.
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
  enum class Code {
    kOk,
    // The file or folder is not there (ENOENT).
    kNotFound,
    // Any other failure the system reported.
    kIoError,
    // Not ours to read or write: a folder, a FIFO or device where a document
    // belongs, a symbolic link that is not followed.
    kRefused,
    // More than the limit a document may hold (errno EFBIG).
    kTooLarge,
    // Another program changed the file between our read and our write.
    kChangedMeanwhile,
    // A fatal signal is ending the process: nothing more is started.
    kInterrupted,
  };

  // Success.
  Status() = default;

  // A failure the system reported: the reason is ErrnoText(err), the kind
  // kNotFound for ENOENT and kIoError for any other errno.
  static Status IoError(std::string context, int err);
  // A failure of `code` in our own words ("not a regular file"); `err`, when
  // given, is the errno that stands for it (ENXIO for a FIFO nothing reads).
  static Status Error(Code code, std::string context, std::string reason, int err = 0);
  // Over a size limit: kTooLarge, with EFBIG as its errno.
  static Status TooLarge(std::string context, std::string reason);

  bool Ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsRefused() const { return code_ == Code::kRefused; }
  bool IsTooLarge() const { return code_ == Code::kTooLarge; }
  bool IsChangedMeanwhile() const { return code_ == Code::kChangedMeanwhile; }
  bool IsInterrupted() const { return code_ == Code::kInterrupted; }

  const std::string& Context() const { return context_; }
  // The errno behind the failure (or the one given to Error); 0 on success.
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
  Code code_ = Code::kOk;
  int errno_ = 0;
  std::string context_;
  std::string reason_;
};
