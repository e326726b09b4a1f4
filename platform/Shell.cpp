/*
 * Builds an open-document request and reports whether the desktop answered mrOk.
 */
#include "platform/Shell.h"

#include "platform/Dialogs.h"

bool ShellOpenDocument(const std::string& path) {
  TDesktopRequest r;
  r.kind = TDesktopRequest::OpenDocument;
  r.text = path;
  return Desktop().Ask(r).modalResult == mrOk;
}
