// The main window: its own title strip and frame, the four-page wizard that
// leads through one optimization, and the backup copy that Restore writes
// back. Each control carries the name the window's layout gives it (Edit1,
// OrvexButton12, Panel5, ...) as its component and Qt object name, set once
// where it is made; tests and tools find controls by that name. The members
// below are named for what they are, the handlers for what they do.
//
// The code lives in three files: Unit1.cpp (the window, its frame and
// title strip), Unit1Wizard.cpp (the pages and the run) and
// Unit1Restore.cpp (the backup copy and Restore).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Files.h"
#include "platform/qt/Forms.h"

class TImage;
class TLabel;
class TPanel;
class TEdit;
class TCheckBox;
class TMemo;
class TPopupMenu;
class TOpenDialog;
class TSaveDialog;
class TOrvexButton;
class TCylinder;
class THTMLCompressor;
class TMatch;
class QLockFile;

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  void WndProc(TMessage& message) override;

  // The window and its title strip.
  void ConfirmQuit(bool& canClose);  // every close request asks this first
  void RequestClose();               // close controls, menu item, Close buttons
  void MinimizeProgram();
  void ToggleOnTop();
  void StayOnTop();
  void StopStayingOnTop();
  void ShrinkOrEnlarge();
  void ShowAboutText();
  void HideAboutText();
  void ShowAboutBox();

  // The wizard.
  void BrowseForInput();
  void TakeChosenInput();
  void LeaveInputPage();
  void BackToInputPage();
  void LeaveOptionsPage();
  void BrowseForOutput();
  void BackToOptionsPage();
  void StartRun();
  void RunOptimizer();
  void StartOver();
  void OpenOutput();

  // Restore: the output is the input (or counted as it), or another file.
  void Restore();
  void RestoreSameFile();
  void RestoreSeparateFiles();

  // The page the user sees: 1 to 4 (the topmost visible page).
  int CurrentPage() const;

  // Long file work (reading the document on leaving page 1, the run,
  // Restore's writes) runs off the UI thread while the window keeps
  // painting. Meanwhile the window takes no input and shows the busy
  // cursor: a click meant for page 3 must not land on page 4's buttons once
  // the work is done. A close request that arrives meanwhile is asked after
  // the work. `work` must not touch a widget; what it throws is rethrown here.
  void WhileBusy(const std::function<void()>& work);
  bool Busy() const { return busy_; }

  // Keys that no control used: Enter is the page's forward button, Escape
  // its Close.
  void PressButtonForKey(uint16_t& key, TShiftState shift);
  // A file dragged over the window: taken into the path field of the page
  // that shows (the input on page 1, the output on page 3).
  bool TakeDroppedFile(const std::string& path, bool drop);
  // `marklean FILE`: the file goes into page 1's path field. Options (words
  // starting with "-") are not files; after "--" every word is.
  void OpenFromCommandLine(int argc, char** argv);

 private:
  void BuildFrame();
  void BuildTitleControls();
  void BuildInputPage();
  void BuildOptionsPage();
  void BuildOutputPage();
  void BuildResultPage();
  void ShowPage(TPanel* leave, TPanel* enter);
  void PageShown();
  // What the run found at the output path before it wrote there, so that
  // Restore gives back exactly what was there.
  enum class OutputBefore { None, Input, Created, Existed, NotAFile };
  void NoteOutputBefore(const std::string& input, const std::string& output);
  void RestoreOutput(const std::string& output);

  // Controls the window works with after it is built; the rest (borders,
  // captions, frames) are only found by name.
  // Title strip.
  TImage* onTopActive_ = nullptr;  // shown while the window stays on top
  TPopupMenu* systemMenu_ = nullptr;
  // Page 1: the input.
  TPanel* inputPage_ = nullptr;
  TEdit* inputPath_ = nullptr;
  TLabel* aboutText_ = nullptr;
  TOrvexButton* inputCloseButton_ = nullptr;
  TOrvexButton* inputNextButton_ = nullptr;
  // Page 2: the options, one box each.
  TPanel* optionsPage_ = nullptr;
  TCheckBox* simpleTagsBox_ = nullptr;
  TCheckBox* centerBox_ = nullptr;
  TCheckBox* invCommasBox_ = nullptr;
  TCheckBox* spacesBox_ = nullptr;
  TCheckBox* returnsBox_ = nullptr;
  TCheckBox* allReturnsBox_ = nullptr;
  TCheckBox* webbotsBox_ = nullptr;
  TOrvexButton* optionsCloseButton_ = nullptr;
  TOrvexButton* optionsNextButton_ = nullptr;
  // Page 3: the output and the run.
  TPanel* outputPage_ = nullptr;
  TEdit* outputPath_ = nullptr;
  TLabel* processingText_ = nullptr;
  TOrvexButton* outputCloseButton_ = nullptr;
  TOrvexButton* optimizeButton_ = nullptr;
  // Page 4: the result.
  TPanel* resultPage_ = nullptr;
  TCylinder* savingGauge_ = nullptr;
  TLabel* previousSize_ = nullptr;
  TLabel* optimizedSize_ = nullptr;
  TLabel* outputLink_ = nullptr;
  TOrvexButton* resultCloseButton_ = nullptr;

  // Components without a face.
  THTMLCompressor* compressor_ = nullptr;  // holds the options page's choices for the run
  TMatch* outputMatcher_ = nullptr;        // does the output path hold the input path?
  TMemo* backupCopy_ = nullptr;            // the input document's exact bytes
  TOpenDialog* openDialog_ = nullptr;
  TSaveDialog* saveDialog_ = nullptr;

  class PageWatch;
  PageWatch* pageWatch_ = nullptr;
  // Which copy of the program this window is, while it runs: copies after
  // the first open their windows a step down and right of the centre.
  std::unique_ptr<QLockFile> placeLock_;
  bool busy_ = false;
  bool closeAskedWhileBusy_ = false;
  TPanel* shownPage_ = nullptr;
  std::string confirmedOutput_;  // the save dialog asked about this one
  OutputBefore outputBefore_ = OutputBefore::None;
  std::string outputBytes_;  // the output's bytes before the run, when it existed
  // The input file's state when backupCopy_ was read from it: while the
  // file surely still holds those bytes (Unchanged), the run optimizes them
  // instead of reading the file again. None when there is no copy.
  std::optional<marklean::ReadState> inputAsRead_;
};

extern TForm1* Form1;
