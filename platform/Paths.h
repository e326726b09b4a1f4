// Paths as texts: the folder part and the file-name part, split at the last
// "/". Nothing is looked up on disk.
#pragma once

#include <string>

// The folder holding `path`: "." when it has no "/", "/" for a file at the
// root.
inline std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file-name part: what follows the last "/" (all of it without one; ""
// for a path ending in "/").
inline std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
