// The window's own file work: measuring, reading and writing documents as
// exact bytes. Every failure throws std::runtime_error with a message that
// names the file, for the error box.
#pragma once

#include <cstdint>
#include <string>

namespace marklean {

// Whether a regular file (not a folder) exists at the path.
bool FileExists(const std::string& path);
// The size in bytes, opening the file for reading only.
int64_t MeasureFile(const std::string& path);
// The whole file, byte for byte.
std::string ReadWholeFile(const std::string& path);
// Replaces the file's contents with these bytes in one step: a temporary
// file beside it, renamed over it, so a failure leaves the old contents.
// A file that may not be written to (read-only) is refused. A link is
// followed, so the link stays and its target receives the bytes.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
// Whether the file may be written: it does not exist yet, or the user has
// write access to it. Replacing a file by renaming over it would not ask.
bool MayWrite(const std::string& path);
// Whether both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
// The file-name part: what follows the last "/" (all of it without one).
std::string ExtractFileName(const std::string& path);

}  // namespace marklean
