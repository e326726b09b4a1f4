// The program entry: the application titled "Marklean 1.1", the main window
// first (closing it ends the program), the about box hidden, the loop.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  Application->SetTitle("Marklean 1.1");
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  Form1->OpenFromCommandLine(argc, argv);
  return Application->Run();
}
