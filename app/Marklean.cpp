// The program entry: the application titled "Marklean 1.1", the main window
// first (closing it ends the program), the about box hidden, the loop.
#include <cstdio>
#include <cstring>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/qt/Application.h"

#ifndef MARKLEAN_VERSION
#define MARKLEAN_VERSION "0.0.0"
#endif

namespace {

const char kUsage[] = R"(Usage: marklean [FILE]
Make web documents smaller by rewriting their mark-up, one document at a
time, in a small window that walks you through it: pick the document, tick
the optimizations, choose where the result goes, see the saving. Restore
puts the document back exactly as it was.

With FILE, the window opens with FILE in the path field of its first page.
For batch work and scripts, use marklean-cli (see marklean-cli --help).

The window needs a graphical display; where there is none, run it under
xvfb-run or use marklean-cli.

      --help             show this help and exit
      --version          show the version and exit
)";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists, so that they work where
  // there is no display at all (package checks, help2man, a plain ssh).
  // A full standard output is a failure, as in marklean-cli.
  auto print = [](const char* text) {
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  };
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return print(kUsage);
    if (std::strcmp(argv[i], "--version") == 0) return print("marklean " MARKLEAN_VERSION "\n");
  }

  TApplication application(argc, argv);
  Application->Initialize();
  Application->SetTitle("Marklean 1.1");
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  Form1->OpenFromCommandLine(argc, argv);
  return Application->Run();
}
