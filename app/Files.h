// The window's own file work: measuring, reading and writing documents as
// exact bytes. Every failure throws std::runtime_error with a message that
// names the file, for the error box.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace marklean {

// Whether anything but a folder is at the path: a regular file, or a FIFO
// or device, which MeasureDocument and ReadDocument then refuse by name.
bool FileExists(const std::string& path);
// The size in bytes, opening the file for reading only (never waiting on a
// FIFO without a writer).
int64_t MeasureFile(const std::string& path);
// What a read of a document noted, for Unchanged to tell later whether the
// file still holds the bytes read.
struct ReadState {
  struct stat file {};        // the file as it was read
  struct timespec readAt {};  // the clock that file times come from, as the read began
};
// A document the optimizer would take: its size, or its whole bytes read
// the optimizer's way (ReadDocumentFile). A FIFO, a device or a file of
// 2 GiB or more is refused at once, before a byte is read, with the
// optimizer's own reason; one that another program changes while it is
// read fails as an unreadable file does.
int64_t MeasureDocument(const std::string& path);
std::string ReadDocument(const std::string& path, ReadState* asRead = nullptr);
// ReadDocument for the run, which reports any failure as one the optimizer
// could not take: in CannotOptimizeText's words, "cannot read: REASON".
std::string LoadDocument(const std::string& path, ReadState* asRead);
// Whether the file at the path surely still holds the bytes read in the
// state `asRead` describes: it is the same file in the same state
// (SameIdentity in platform/FileRead.h: any write, attribute change or
// other file under its name moves the change time, which no program can
// set back), and that change time is two seconds or more older than the
// read. Two changes closer together than the file system's clock steps
// (a jiffy, a whole second, FAT's two seconds) may get one change time, so
// a file changed just before it was read could change again unseen.
bool Unchanged(const std::string& path, const ReadState& asRead);
// The error box's words for a document the optimizer would not or could not
// take: `why` is the optimizer's own reason (THTMLCompressor::LastError).
std::string CannotOptimizeText(const std::string& path, const std::string& why);
// Replaces the file's contents with these bytes in one step, as the
// optimizer saves (ReplaceFileContents): a failure leaves the old contents,
// a read-only file is refused, a symbolic link stays a link, a device is
// written as it is. A file with other hard links is written back in place
// once the new content is complete, so that every name shows it.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
void WriteFileAtomically(const std::string& path, const char* data, size_t size);
// Whether the file holds exactly these bytes, compared a block at a time
// so that a document is never held twice for it. False when it cannot be
// read.
bool FileHolds(const std::string& path, const std::string& bytes);
// Removes the file; false when it was not there. Any other failure throws,
// with the system's reason.
bool RemoveFile(const std::string& path);
// Whether both paths name one file: the same device and inode when both
// exist, otherwise the same path once "." and ".." and links of the
// folders on the way are resolved. Letter case counts, as it does on Linux.
bool SameFile(const std::string& a, const std::string& b);
// The path a user means by what was typed or pasted into a path field: a
// "file://" address (as a file manager copies it) becomes its path,
// percent escapes decoded; "~" or "~/..." starts in the home folder; white
// space around it (a pasted line) is dropped. A text that names an
// existing file as it stands is taken as it stands.
std::string TypedPath(const std::string& text);
// The file-name part: what follows the last "/" (all of it without one).
std::string ExtractFileName(const std::string& path);

}  // namespace marklean
