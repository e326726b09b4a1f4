// Report lines and the progress line of marklean-cli.
#include "cli/Report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/CommandLine.h"
#include "optimizer/Saving.h"
#include "platform/FileReplace.h"
#include "platform/Status.h"

namespace cli {

std::string Printable(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    // Only control bytes are escaped; bytes from 0x80 up pass unchanged, so multibyte characters
    // are kept. A line break (0x0a) becomes the four characters \x0a.
    if (c < 0x20 || c == 0x7f) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ErrorLine(const std::string& shown, const std::string& reason) {
  return std::string(kProgramName) + ": " + Printable(shown) + ": " + reason;
}

std::string StatsLine(const std::string& shown, int64_t before, int64_t after) {
  return shown + ": " + std::to_string(before) + " -> " + std::to_string(after) + " bytes, saved " +
         std::to_string(SavingPercent(before, after)) + "%";
}

void Reporter::Line(const std::string& text) {
  // The progress line is blanked first, so the report line starts at the left edge rather than
  // after the drawn counts.
  std::string out = Clearing() + text + "\n";
  Emit(out);
  drawnLength_ = 0;
  // The newline left the cursor on a fresh row, so the progress line is redrawn there at once,
  // past the 100 ms limit.
  if (showProgress_) Draw(true);
}

void Reporter::Progress(size_t filesDone, int64_t bytesDone) {
  filesDone_ = filesDone;
  bytesDone_ = bytesDone;
  if (showProgress_) Draw(false);
}

void Reporter::Finish() {
  if (showProgress_ && drawnLength_ > 0) Emit(Clearing());
  drawnLength_ = 0;
}

std::string Reporter::Clearing() const {
  if (drawnLength_ == 0) return "";
  // For a drawn length of 30: a return, 30 spaces and a return, leaving the cursor at the start of
  // a blank row.
  return "\r" + std::string(drawnLength_, ' ') + "\r";
}

std::string Reporter::Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

void Reporter::Draw(bool force) {
  auto now = std::chrono::steady_clock::now();
  // At most one redraw per 100 ms, except when forced or once every file is done, so the final
  // count always shows.
  if (!force && filesDone_ < files_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  std::string text = std::string(kProgramName) + ": " + std::to_string(filesDone_) + "/" +
                     std::to_string(files_) + " files, " + Megabytes(bytesDone_) + "/" +
                     Megabytes(std::max(bytes_, bytesDone_)) + " MB";
  std::string out = "\r" + text;
  // A shorter line is padded over the old tail, then written again so the cursor ends right after
  // it. With 30 drawn and 27 now, that is 3 spaces.
  if (text.size() < drawnLength_) {
    out += std::string(drawnLength_ - text.size(), ' ') + "\r" + text;
  }
  Emit(out);
  drawnLength_ = text.size();
}

void Reporter::Emit(const std::string& s) {
  // Nowhere left to report a failure to write standard error.
  [[maybe_unused]] Status ignored = WriteAll(STDERR_FILENO, s.data(), s.size());
}

}  // namespace cli
