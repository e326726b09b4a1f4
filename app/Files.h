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
// Replaces the file's contents with these bytes in one step, as the
// optimizer saves (ReplaceFileContents): a failure leaves the old contents,
// a read-only file is refused, a link stays a link, a device is written as
// it is.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
// Whether both paths name one existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
// The file-name part: what follows the last "/" (all of it without one).
std::string ExtractFileName(const std::string& path);

}  // namespace marklean
