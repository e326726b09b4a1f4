// Points in the file work where a test may freeze the whole process, to act
// on its files at a chosen step (save over them, send a signal) and then let
// it go on. Built only into test builds (BUILD_TESTING): elsewhere a hook is
// nothing at all.
//
// MARKLEAN_TEST_STOP_AT=STEP in the environment stops the process with
// SIGSTOP the first time it reaches STEP, and STEP@N the Nth time (in a run
// of one file at a time, a later file's step: what the run did for the files
// before it is then done):
//   opened      a named input is open, before a byte of it is read
//   read        a named input has been read whole, before it is optimized
//   commit      the last look before a staged result takes the file's place
//   write-back  half-way through writing a result back into a linked file
//
// MARKLEAN_TEST_WITHOUT=FEATURE makes the file work act as on a file system
// that lacks FEATURE:
//   exchange    renameat2(RENAME_EXCHANGE)
#pragma once

#if defined(MARKLEAN_TEST_HOOKS)
void StopForTest(const char* step);
bool TestPretendsNo(const char* feature);
#else
inline void StopForTest(const char*) {}
inline bool TestPretendsNo(const char*) {
  return false;
}
#endif
