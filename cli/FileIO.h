// How marklean-cli reads its inputs: a named file through the one way
// every part of Marklean reads a document (ReadDocumentFile in
// platform/FileRead.h), standard input to its end. Replacing files goes
// through platform/FileReplace.h. Every function reports failure as a
// Status whose Reason() the report line shows, and never throws.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/FileRead.h"
#include "platform/Status.h"

namespace cli {

// One document's bytes: null when its size is 0.
using Document = ByteBlock;

// Reads a named input whole. Only regular files of at most
// kMaxDocumentSize bytes are taken, refused without reading a byte of them:
// a FIFO may never end, and a device has no size to check against the
// limit. Unless `seenRegular` (the caller's own look found a regular file),
// the name is looked at before it is opened, for opening a device can act.
// A file that another program changed meanwhile fails with
// ChangedWhileWorking(). `asRead` gets the file as it was read: a
// replacement checks that it is still this file, of this size,
// modification and change time.
Status ReadInput(const std::string& path, bool seenRegular, Document* doc, struct stat* asRead);

// Reads standard input to its end (a pipe, a terminal or a redirected file),
// refusing more than kMaxDocumentSize bytes.
Status ReadStandardInput(Document* doc);

}  // namespace cli
