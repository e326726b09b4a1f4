// What marklean-cli says on standard error: the report line for a file that
// failed, the --stats line for one that succeeded, and on a terminal the
// progress line under them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// Names in reports are bytes from the file system: a control character in
// one (a line break, an escape sequence) is shown as \xNN instead of acting
// on the terminal or splitting the report line.
std::string Printable(const std::string& name);

// "marklean-cli: NAME: REASON", the name made printable.
std::string ErrorLine(const std::string& shown, const std::string& reason);

// "NAME: BEFORE -> AFTER bytes, saved N%".
std::string StatsLine(const std::string& shown, int64_t before, int64_t after);

// Standard error's lines, and on a terminal the progress line under them,
// redrawn in place. Used from one thread only.
class Reporter {
 public:
  Reporter(bool showProgress, size_t files, int64_t bytes)
      : showProgress_(showProgress), files_(files), bytes_(bytes) {}

  void Line(const std::string& text);
  void Progress(size_t filesDone, int64_t bytesDone);
  void Finish();

 private:
  std::string Clearing() const;
  static std::string Megabytes(int64_t bytes);
  void Draw(bool force);
  static void Emit(const std::string& s);

  bool showProgress_;
  size_t files_;
  int64_t bytes_;
  size_t filesDone_ = 0;
  int64_t bytesDone_ = 0;
  size_t drawnLength_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace cli
