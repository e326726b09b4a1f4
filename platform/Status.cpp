/*
 * Builds Status values: IoError turns ENOENT into kNotFound and any other errno into kIoError with
 * the system's words, TooLarge fixes EFBIG as the errno, and ToString joins context and reason.
 */
#include "platform/Status.h"

#include <cerrno>
#include <cstring>
#include <utility>

// strerror's text is copied at once, since its buffer may be reused by a later call.
std::string ErrnoText(int err) {
  return std::strerror(err);
}

Status Status::IoError(std::string context, int err) {
  return Error(err == ENOENT ? Code::kNotFound : Code::kIoError, std::move(context), ErrnoText(err),
               err);
}

Status Status::Error(Code code, std::string context, std::string reason, int err) {
  Status s;
  s.code_ = code;
  s.errno_ = err;
  s.context_ = std::move(context);
  s.reason_ = std::move(reason);
  return s;
}

Status Status::TooLarge(std::string context, std::string reason) {
  return Error(Code::kTooLarge, std::move(context), std::move(reason), EFBIG);
}

std::string Status::ToString() const {
  // A success prints as "" even if AddToReason put text in its reason.
  if (Ok()) return {};
  return context_.empty() ? reason_ : context_ + ": " + reason_;
}
