/*
 * Builds an open-document request, hands it to the replaceable desktop, and reports whether it
 * answered mrOk.
 */
#include "platform/qt/Shell.h"

#include "platform/qt/Dialogs.h"

bool ShellOpenDocument(const std::string& path,
                       std::function<void(const std::string& why)> failedLater) {
  TDesktopRequest r;
  r.kind = TDesktopRequest::OpenDocument;
  r.text = path;
  r.failedLater = std::move(failedLater);
  return Desktop().Ask(r).modalResult == mrOk;
}
