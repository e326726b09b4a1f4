// A TDesktop for tests: records every request and answers from a queue of
// next answers, so a test says beforehand what the "user" will click.
//
//   TDesktopDouble desktop;             // installs itself, uninstalls on exit
//   desktop.NextAnswer(mrYes);          // the next box is answered Yes
//   desktop.NextFile("/tmp/page.htm");  // the next file dialog picks this
//
// With the queue empty, boxes are answered with their safe default (OK for
// messages, No for questions) and file dialogs are cancelled.
//
// Test support only: the program itself never links it.
#pragma once

#include <deque>
#include <vector>

#include "platform/qt/Dialogs.h"

class TDesktopDouble : public TDesktop {
 public:
  TDesktopDouble() { SetDesktop(this); }
  ~TDesktopDouble() override { SetDesktop(nullptr); }

  void NextAnswer(int modalResult) { answers_.push_back({modalResult, {}}); }
  void NextFile(std::string fileName) { answers_.push_back({mrOk, std::move(fileName)}); }
  void NextCancel() { answers_.push_back({mrCancel, {}}); }

  TDesktopAnswer Ask(const TDesktopRequest& request) override;

  const std::vector<TDesktopRequest>& Requests() const { return requests_; }
  // The requests of one kind, in order.
  std::vector<TDesktopRequest> Requests(TDesktopRequest::Kind kind) const;
  void Clear() {
    requests_.clear();
    answers_.clear();
  }
  size_t PendingAnswers() const { return answers_.size(); }

 private:
  std::vector<TDesktopRequest> requests_;
  std::deque<TDesktopAnswer> answers_;
};
