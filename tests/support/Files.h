// Whole files as bytes, for every test folder: what a test writes before it
// runs the program and reads back afterwards. Plain POSIX, on purpose apart
// from the program's own reader and writer, so that a fault in those cannot
// hide itself in the test's own look at the disk.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> TryReadFile(const std::string& path);
// The whole file; throws std::runtime_error naming the file and the reason
// when it cannot be read.
std::string ReadFile(const std::string& path);
// Makes `path` hold exactly `bytes`: created (0644 through the umask) or
// emptied first. Throws std::runtime_error naming the file and the reason.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
