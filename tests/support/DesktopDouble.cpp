/*
 * Records every request, then answers from the queued answers in first-in, first-out order,
 * falling back to a default chosen by request kind; Requests(kind) filters that record.
 */
#include "tests/support/DesktopDouble.h"

TDesktopAnswer TDesktopDouble::Ask(const TDesktopRequest& request) {
  requests_.push_back(request);
  if (!answers_.empty()) {
    TDesktopAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  switch (request.kind) {
    case TDesktopRequest::Message:
    case TDesktopRequest::Error:
    case TDesktopRequest::OpenDocument:
      return {mrOk, {}};
    case TDesktopRequest::Confirmation:
      return {mrNo, {}};
    default:
      return {mrCancel, {}};
  }
}

std::vector<TDesktopRequest> TDesktopDouble::Requests(TDesktopRequest::Kind kind) const {
  std::vector<TDesktopRequest> out;
  for (const auto& r : requests_)
    if (r.kind == kind) out.push_back(r);
  return out;
}
