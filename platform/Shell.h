// Opening a document with the program the desktop associates with its type
// (the freedesktop opener on Linux), through the replaceable desktop of
// platform/Dialogs.h so that tests see the call instead of a new program.
#pragma once

#include <string>

// Hands the path to the desktop; true when the desktop took it. Relative
// paths are taken from the current folder.
bool ShellOpenDocument(const std::string& path);
