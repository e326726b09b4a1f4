#include "platform/TestHooks.h"

#if defined(MARKLEAN_TEST_HOOKS)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// STEP or STEP@N, split once.
struct Wanted {
  std::string step;
  long nth = 1;
  Wanted() {
    const char* text = std::getenv("MARKLEAN_TEST_STOP_AT");
    if (text == nullptr) return;
    step = text;
    if (const size_t at = step.find('@'); at != std::string::npos) {
      nth = std::strtol(step.c_str() + at + 1, nullptr, 10);
      step.resize(at);
    }
  }
};

}  // namespace

void StopForTest(const char* step) {
  static const Wanted wanted;
  static std::atomic<long> reached{0};
  if (wanted.step.empty() || wanted.step != step || reached.fetch_add(1) + 1 != wanted.nth) return;
  // The whole process stops, not this thread alone: the test sees one frozen
  // state of the files.
  ::kill(::getpid(), SIGSTOP);
}

bool TestPretendsNo(const char* feature) {
  static const char* const lacking = std::getenv("MARKLEAN_TEST_WITHOUT");
  return lacking != nullptr && std::strcmp(lacking, feature) == 0;
}
#endif
