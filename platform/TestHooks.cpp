#include "platform/TestHooks.h"

#if defined(MARKLEAN_TEST_HOOKS)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

void StopForTest(const char* step) {
  static const char* const wanted = std::getenv("MARKLEAN_TEST_STOP_AT");
  static std::atomic<bool> stopped{false};
  if (wanted == nullptr || std::strcmp(wanted, step) != 0 || stopped.exchange(true)) return;
  // The whole process stops, not this thread alone: the test sees one frozen
  // state of the files.
  ::kill(::getpid(), SIGSTOP);
}

bool TestPretendsNo(const char* feature) {
  static const char* const lacking = std::getenv("MARKLEAN_TEST_WITHOUT");
  return lacking != nullptr && std::strcmp(lacking, feature) == 0;
}
#endif
