// The read and write cursors of the in-place passes: whatever a pass does,
// the write cursor never passes the read cursor (the unread input is never
// written over), and nothing is written before the first edit.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "optimizer/Cursors.h"

namespace {

// A page nobody may write: a pass that only keeps bytes must not touch it.
TEST(Cursors, KeepingOnlyWritesNothing) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* memory = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  char* text = static_cast<char*>(memory);
  std::memset(text, 'x', page);
  ASSERT_EQ(mprotect(memory, page, PROT_READ), 0);
  Cursors c(text, page);
  c.Keep(1);
  c.KeepUntil(page / 2);
  EXPECT_EQ(c.LastOut(), 'x');
  EXPECT_EQ(c.Finish(), page);
  munmap(memory, page);
}

// Writing more than the gap between the cursors would overwrite unread
// input: the cursors refuse (this test is built with assertions on).
TEST(CursorsDeathTest, WritingPastTheReadCursorIsCaught) {
  std::string text = "abcdef";
  EXPECT_DEATH(
      {
        Cursors c(text.data(), text.size());
        c.Drop(1);
        c.Emit("xyz", 1);  // 3 bytes in place of 1, with a gap of 1
      },
      "");
}

// Random edits against a model that keeps the output and the unread input
// as two strings: after every step the unread input still stands unchanged
// behind the read cursor, the output is no longer than what was read, and
// until the first edit the text is as it was.
TEST(Cursors, WriterNeverPassesReaderAndTheResultIsTheModels) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const size_t length = rng() % 120;
    std::string original;
    for (size_t k = 0; k < length; ++k) original += static_cast<char>('a' + rng() % 26);
    std::string text = original;
    std::string output, unread = original;
    bool edited = false;
    Cursors c(text.data(), text.size());
    while (!c.AtEnd()) {
      const size_t left = unread.size();
      const size_t n = 1 + rng() % std::min<size_t>(left, 9);
      switch (rng() % 4) {
        case 0:
          c.Keep(n);
          output += unread.substr(0, n);
          unread.erase(0, n);
          break;
        case 1:
          c.Drop(n);
          unread.erase(0, n);
          edited = true;
          break;
        case 2: {
          if (n < 2) continue;
          const std::string replacement(n - 1 - rng() % (n - 1), 'R');
          c.Rewrite(n, replacement);
          unread = replacement + unread.substr(n);
          edited = true;
          break;
        }
        default: {
          // Emit may write as much as the gap between the cursors allows.
          const size_t room = c.r() + n - c.out();
          const std::string bytes(rng() % (room + 1), 'E');
          c.Emit(bytes, n);
          output += bytes;
          unread.erase(0, n);
          edited = true;
          break;
        }
      }
      ASSERT_LE(c.out(), c.r());
      ASSERT_EQ(c.out(), output.size());
      ASSERT_EQ(c.r(), length - unread.size());
      ASSERT_EQ(text.substr(c.r()), unread) << "the write cursor overtook the read cursor";
      if (!edited) {
        ASSERT_EQ(text, original);
      }
      ASSERT_EQ(c.LastOut(), output.empty() ? -1 : static_cast<unsigned char>(output.back()));
    }
    text.resize(c.Finish());
    ASSERT_EQ(text, output);
  }
}

}  // namespace
