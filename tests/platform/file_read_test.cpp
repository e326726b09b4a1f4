// The pure layer's reading, its status value and the descriptor owner:
// what the engine, marklean-cli and the window all rely on.
#include "platform/FileRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Ascii.h"
#include "platform/Paths.h"
#include "platform/Status.h"
#include "platform/UniqueFd.h"

namespace {

// F_GETFD returns -1 for a number that is not an open descriptor, so this tells whether a
// descriptor is still open without changing it.
bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Status, SaysTheContextAndTheSystemsReason) {
  EXPECT_TRUE(Status().Ok());
  EXPECT_EQ(Status().ToString(), "");
  // ENOENT gives kNotFound and keeps the errno, and ToString puts the context, a colon and the
  // system's text together.
  const Status missing = Status::IoError("/web/a.htm", ENOENT);
  EXPECT_FALSE(missing.Ok());
  EXPECT_EQ(missing.code(), Status::Code::kNotFound);
  EXPECT_EQ(missing.Errno(), ENOENT);
  EXPECT_EQ(missing.Reason(), "No such file or directory");
  EXPECT_EQ(missing.ToString(), "/web/a.htm: No such file or directory");
  // Without a context the reason stands alone, as callers frame it.
  EXPECT_EQ(Status::Error(Status::Code::kRefused, "", "not a regular file").ToString(),
            "not a regular file");
}

// Callers decide by the kind, never by the words or the errno.
TEST(Status, EachFailureHasItsKind) {
  EXPECT_EQ(Status().code(), Status::Code::kOk);
  EXPECT_EQ(Status::IoError("a", EACCES).code(), Status::Code::kIoError);
  EXPECT_EQ(Status::IoError("a", ENOENT).code(), Status::Code::kNotFound);
  const Status large = Status::TooLarge("a", "too large");
  EXPECT_TRUE(large.IsTooLarge());
  // TooLarge carries EFBIG although it is built from words, while a kRefused error built from
  // words alone has errno 0.
  EXPECT_EQ(large.Errno(), EFBIG);
  EXPECT_EQ(large.ToString(), "a: too large");
  const Status refused = Status::Error(Status::Code::kRefused, "a", "not a regular file");
  EXPECT_TRUE(refused.IsRefused());
  EXPECT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Errno(), 0);
}

TEST(UniqueFd, ClosesOnEveryPathAndOnlyOnce) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd owner(raw);
    // Moving leaves the moved-from holder invalid; the descriptor stays open until the holder that
    // received it is destroyed at the end of the block.
    UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner.Valid());
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));

  raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  UniqueFd kept(raw);
  // Release hands the number back without closing it, so another holder can adopt it; Close
  // returns 0, and returns 0 again once nothing is left.
  const int released = kept.Release();
  EXPECT_TRUE(IsOpen(released));
  UniqueFd again(released);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpen(released));
  EXPECT_EQ(again.Close(), 0);  // nothing left to close
}

class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer that
    // ends in exactly those six characters.
    std::string pattern = ::testing::TempDir() + "file-read-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(FileReadTest, OnlyRegularFilesWithinTheLimitAreDocuments) {
  {
    UniqueFd file(::open(Path("page.htm").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::write(file.Get(), "12345", 5), 5);
  }
  // A FIFO is an opened file that is neither regular nor a folder, so it exercises the refusal of
  // other file kinds.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Row {
    const char* what;
    std::string path;
    int64_t limit;
    Status::Code code;
    int err;             // the Status's errno; 0 for success or our own words
    const char* reason;  // part of the reason
  };
  // Only the row with an empty reason passes, and the limit is inclusive: the 5-byte page passes
  // at 5 and fails at 4. A folder is refused with EISDIR, while a FIFO or a device is refused with
  // errno 0 and the code's own words.
  const Row rows[] = {
      {"a page", Path("page.htm"), 5, Status::Code::kOk, 0, ""},
      {"a page over the limit", Path("page.htm"), 4, Status::Code::kTooLarge, EFBIG,
       "too large (5 bytes): the limit is 4"},
      {"a folder", dir_, 5, Status::Code::kRefused, EISDIR, "Is a directory"},
      {"a FIFO, opened without waiting for a writer", Path("fifo"), 5, Status::Code::kRefused, 0,
       "not a regular file"},
      {"a device", "/dev/zero", 5, Status::Code::kRefused, 0, "not a regular file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UniqueFd fd;
    struct stat info;
    // Opening succeeds for every row, folders and devices included; the refusal comes from
    // CheckDocument, which decides from the stat info and the limit.
    ASSERT_TRUE(OpenForReading(r.path, &fd, &info).Ok());
    const Status checked = CheckDocument(r.path, info, r.limit);
    EXPECT_EQ(checked.Ok(), std::string(r.reason).empty()) << checked.ToString();
    EXPECT_EQ(checked.code(), r.code);
    EXPECT_EQ(checked.Errno(), r.err);
    // find of an empty reason returns 0, so the passing row passes this check too.
    EXPECT_NE(checked.Reason().find(r.reason), std::string::npos) << checked.Reason();
  }
  UniqueFd fd;
  struct stat info;
  // A failed open gives kNotFound with ENOENT and leaves the holder empty.
  const Status missing = OpenForReading(Path("missing.htm"), &fd, &info);
  EXPECT_TRUE(missing.IsNotFound());
  EXPECT_EQ(missing.Errno(), ENOENT);
  EXPECT_FALSE(fd.Valid());
}

// The one way a named document is read: whole, with what was opened, and
// each refusal of the checks above by its kind and the file's name.
TEST_F(FileReadTest, ReadDocumentFileReadsADocumentWholeOrNothing) {
  {
    UniqueFd file(::open(Path("page.htm").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(::write(file.Get(), "<p>12345", 8), 8);
  }
  ByteBlock block;
  struct stat asRead;
  // The limit 8 equals the file's size, so the whole file is read; asRead describes what was
  // opened, and SameIdentity matches it against a fresh stat of the path.
  ASSERT_TRUE(ReadDocumentFile(Path("page.htm"), 8, &block, &asRead).Ok());
  EXPECT_EQ(std::string(block.data.get(), block.size), "<p>12345");
  struct stat now;
  ASSERT_EQ(::stat(Path("page.htm").c_str(), &now), 0);
  EXPECT_TRUE(SameIdentity(asRead, now));
  std::string text;
  ASSERT_TRUE(ReadDocumentFile(Path("page.htm"), 8, &text).Ok());
  EXPECT_EQ(text, "<p>12345");

  struct Row {
    const char* what;
    std::string path;
    int64_t limit;
    Status::Code code;
  };
  const Row rows[] = {
      {"a page over the limit", Path("page.htm"), 7, Status::Code::kTooLarge},
      {"a folder", dir_, 8, Status::Code::kRefused},
      {"a device", "/dev/zero", 8, Status::Code::kRefused},
      {"a missing file", Path("missing.htm"), 8, Status::Code::kNotFound},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starting non-empty shows that a failure empties the output instead of leaving earlier bytes;
    // each failure's context is the path that was asked for.
    std::string bytes = "earlier";
    const Status read = ReadDocumentFile(r.path, r.limit, &bytes);
    EXPECT_EQ(read.code(), r.code) << read.ToString();
    EXPECT_EQ(read.Context(), r.path);
    EXPECT_EQ(bytes, "");
  }
}

TEST(FileRead, TheLimitOfTwoGiBSaysSo) {
  // 2147483648 is one past INT32_MAX; with a size of -1 the parenthesised byte count is left out.
  EXPECT_EQ(TooLargeText(2147483648, INT32_MAX),
            "too large (2147483648 bytes): the limit is 2147483647 bytes (2 GiB - 1)");
  EXPECT_EQ(TooLargeText(-1, INT32_MAX), "too large: the limit is 2147483647 bytes (2 GiB - 1)");
}

// A pipe gives no size: the block must grow, many times, and keep every
// byte in order, whichever kind of buffer is read into.
TEST(FileRead, ReadToEndGrowsPastAWrongGuessIntoEitherBuffer) {
  std::string sent(300000, '\0');
  // Each byte depends on its position, so a byte that is lost, repeated or moved shows in the
  // comparison; for example i=251 gives 1758, stored as 222.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  for (bool intoString : {false, true}) {
    SCOPED_TRACE(intoString ? "std::string" : "ByteBlock");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd in(fds[0]);
    // Writing runs on its own thread because a pipe holds far less than 300000 bytes, so a writer
    // with no reader would block.
    std::thread writer([&, out = fds[1]] {
      // Small pieces, so that reads come back short before the end.
      for (size_t at = 0; at < sent.size(); at += 1000) {
        [[maybe_unused]] ssize_t n = ::write(out, sent.data() + at, 1000);
      }
      ::close(out);
    });
    std::string got;
    if (intoString) {
      // A size guess of 10 against 300000 bytes makes the buffer grow many times; INT32_MAX keeps
      // the limit out of the way.
      EXPECT_TRUE(ReadToEnd(in.Get(), 10, INT32_MAX, &got).Ok());
    } else {
      ByteBlock block;
      EXPECT_TRUE(ReadToEnd(in.Get(), 10, INT32_MAX, &block).Ok());
      got.assign(block.data.get(), block.size);
    }
    writer.join();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
  }
}

TEST(FileRead, ReadToEndRefusesMoreThanTheLimitAndKeepsNothing) {
  // 100 is exactly the limit, 101 just past it and 5000 far past it; the limit is inclusive.
  for (size_t length : {size_t{100}, size_t{101}, size_t{5000}}) {
    SCOPED_TRACE(length);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd in(fds[0]);
    {
      // Closing the write end at the end of the block gives the reader its end of file; 5000 bytes
      // fit in a pipe, so the write does not wait for a reader.
      UniqueFd out(fds[1]);
      ASSERT_EQ(::write(out.Get(), std::string(length, 'x').data(), length),
                static_cast<ssize_t>(length));
    }
    ByteBlock block;
    const Status read = ReadToEnd(in.Get(), 0, 100, &block);
    EXPECT_EQ(read.Ok(), length <= 100) << read.ToString();
    if (read.Ok()) {
      EXPECT_EQ(block.size, length);
    } else {
      EXPECT_TRUE(read.IsTooLarge());
      EXPECT_EQ(read.Errno(), EFBIG);
      // On refusal nothing read so far is kept: the block has no data pointer and a size of 0.
      EXPECT_EQ(block.data, nullptr);
      EXPECT_EQ(block.size, 0u);
    }
  }
}

TEST(Ascii, OnlyTheAsciiLettersFold) {
  EXPECT_EQ(AsciiLowered("Index.HTML"), "index.html");
  EXPECT_EQ(AsciiUpper('z'), 'Z');
  // Letters outside ASCII, in any encoding, are bytes like any other: the
  // Latin-1 capital A with diaeresis is not the small one.
  EXPECT_EQ(AsciiLowered("\xC4\xD6@[`{"), "\xC4\xD6@[`{");
  EXPECT_TRUE(EqualIgnoringAsciiCase("Match", "mATCH"));
  // Bytes outside ASCII compare exactly, and strings of different lengths never match.
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC4", "\xE4"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("ab", "abc"));
}

TEST(Paths, FolderAndFileNameSplitAtTheLastSlash) {
  struct Row {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A name without a slash has "." as its folder, a file at the root keeps "/", and a trailing
  // slash gives an empty name; dots in a name never split it.
  const Row rows[] = {{"/web/index.htm", "/web", "index.htm"},
                      {"index.htm", ".", "index.htm"},
                      {"/index.htm", "/", "index.htm"},
                      {"/web/", "/web", ""},
                      {"a/b/c.d.htm", "a/b", "c.d.htm"}};
  for (const Row& r : rows) {
    EXPECT_EQ(DirName(r.path), r.folder) << r.path;
    EXPECT_EQ(BaseName(r.path), r.name) << r.path;
  }
}

}  // namespace
