#include "platform/Status.h"

#include <cstring>
#include <utility>

std::string ErrnoText(int err) {
  return std::strerror(err);
}

Status Status::IoError(std::string context, int err) {
  Status s;
  s.failed_ = true;
  s.errno_ = err;
  s.context_ = std::move(context);
  s.reason_ = ErrnoText(err);
  return s;
}

Status Status::Error(std::string context, std::string reason, int err) {
  Status s;
  s.failed_ = true;
  s.errno_ = err;
  s.context_ = std::move(context);
  s.reason_ = std::move(reason);
  return s;
}

std::string Status::ToString() const {
  if (!failed_) return {};
  return context_.empty() ? reason_ : context_ + ": " + reason_;
}
