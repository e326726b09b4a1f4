// The window's file helpers: exact bytes in and out, and the failures they
// report by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <functional>

#include "app/Files.h"
#include "tests/app/AppFixture.h"

namespace {

using namespace marklean;

// Every row goes through the same path, so each write replaces the previous row's file. The rows
// cover an empty file, a single byte, a NUL with CR and LF mixes and a high byte, and 200000
// bytes. MeasureFile must report exactly the length that was written.
TEST(Files, WriteThenReadGivesTheSameBytes) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("a.bin").toStdString();
  // The length 6 is passed so the string keeps its leading NUL. Built from the literal alone, it
  // would stop at that NUL and come out empty.
  const std::string rows[] = {"", "x", std::string("\0\r\n\n\r\xff", 6), std::string(200000, 'q')};
  for (const std::string& bytes : rows) {
    WriteFileAtomically(path, bytes);
    EXPECT_EQ(ReadDocument(path), bytes);
    EXPECT_EQ(MeasureFile(path), static_cast<int64_t>(bytes.size()));
  }
}

// The write goes through a symlink. The link must still be a link afterwards, and the file it
// points to must keep its 0640 mode and hold the new bytes.
TEST(Files, AtomicWriteKeepsTheModeAndFollowsLinks) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("a.htm").toStdString();
  const std::string link = dir.filePath("l.htm").toStdString();
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  WriteFileAtomically(link, "new");
  struct stat info;
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadBytes(path), "new");
  // Hidden entries are listed as well, so a dot-named temporary file left beside the file would
  // raise the count above the two expected: the file and its link.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Every path used here begins with the temporary folder. Finding that folder in each exception's
// text therefore shows the message names the file that failed. A call that returns normally is
// recorded as a failure, and the loop goes on to the next call.
TEST(Files, FailuresNameTheFile) {
  QTemporaryDir dir;
  const std::string missing = dir.filePath("missing.htm").toStdString();
  const std::string folder = dir.path().toStdString();
  for (auto call : std::vector<std::function<void()>>{
           [&] { MeasureFile(missing); }, [&] { ReadDocument(missing); },
           [&] {
             // LoadDocument fills a ReadState with what it learned about the file. Here only the
             // throw is checked.
             ReadState asRead;
             LoadDocument(missing, &asRead);
           },
           [&] { MeasureFile(folder); }, [&] { WriteFileAtomically(folder, "x"); },
           [&] { WriteFileAtomically(folder + "/no/such/x.htm", "x"); }}) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
  }
}

// Unchanged compares the file as it is now with the ReadState captured at the read. The renamed
// row is the hard case. "<p>PAGE</p>" is 11 bytes, like "<p>page</p>", so only the file's identity
// can tell the two apart.
TEST(Files, ADocumentReadIsUnchangedOnlyWhileTheFileSurelyStillHoldsIt) {
  struct Row {
    const char* what;
    std::function<void(const std::string& path)> meanwhile;  // after the read
    bool settled;  // the file's last change was two seconds or more before the read
    bool unchanged;
  };
  const std::string bytes = "<p>page</p>";
  const Row rows[] = {
      {"left alone", [](const std::string&) {}, true, true},
      {"left alone, but changed just before the read", [](const std::string&) {}, false, false},
      {"saved again at another size",
       [&](const std::string& path) { WriteBytes(path, bytes + bytes); }, true, false},
      {"another file of its size under its name",
       [&](const std::string& path) {
         WriteBytes(path + ".new", "<p>PAGE</p>");
         ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       true, false},
      {"removed", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, true,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QTemporaryDir dir;
    const std::string path = dir.filePath("page.htm").toStdString();
    WriteBytes(path, bytes);
    ReadState asRead;
    ASSERT_EQ(ReadDocument(path, &asRead), bytes);
    // As if read that long after the file's last change, which cannot be
    // made older.
    asRead.readAt = asRead.file.st_ctim;
    asRead.readAt.tv_sec += row.settled ? 2 : 1;
    // The change comes after the read and after readAt is fixed. An ASSERT inside the lambda
    // returns only from the lambda, so the row's check still runs.
    row.meanwhile(path);
    EXPECT_EQ(Unchanged(path, asRead), row.unchanged);
  }
}

// A folder and the empty path are not existing files. SameFile must see through "/./" to the same
// file, and must treat a missing "b" as a different file.
TEST(Files, ExistenceAndSameness) {
  QTemporaryDir dir;
  const std::string a = dir.filePath("a").toStdString();
  WriteBytes(a, "a");
  EXPECT_TRUE(FileExists(a));
  EXPECT_FALSE(FileExists(dir.path().toStdString()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(SameFile(a, dir.path().toStdString() + "/./a"));
  EXPECT_FALSE(SameFile(a, dir.path().toStdString() + "/b"));
}

TEST(Files, FileNamePartFollowsTheLastSlash) {
  struct Row {
    const char* path;
    const char* name;
  };
  // The split is on '/' alone. A trailing slash gives an empty name, dots inside the name stay,
  // and a path with backslashes comes back whole.
  const Row rows[] = {{"/web/index.htm", "index.htm"},
                      {"index.htm", "index.htm"},
                      {"/web/", ""},
                      {"a/b/c.d.htm", "c.d.htm"},
                      {"c:\\web\\index.htm", "c:\\web\\index.htm"}};
  for (const Row& r : rows) EXPECT_EQ(ExtractFileName(r.path), r.name) << r.path;
}

}  // namespace
