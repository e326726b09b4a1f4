// Opening a document with the program the desktop associates with its type
// (the freedesktop opener on Linux), through the replaceable desktop of
// platform/qt/Dialogs.h so that tests see the call instead of a new program.
#pragma once

#include <functional>
#include <string>

// Hands the path to the desktop; true when the desktop took it. Relative
// paths are taken from the current folder. The program that opens it may
// still fail after it started: then `failedLater` is called, on the UI
// thread, with what it said.
bool ShellOpenDocument(const std::string& path,
                       std::function<void(const std::string& why)> failedLater = {});
