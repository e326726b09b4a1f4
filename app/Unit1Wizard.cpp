// The main window's four wizard pages: the input (page 1), the options
// (page 2), the output and the run (page 3) and the result (page 4), and
// how the keyboard, dropped files and the command line reach them.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "app/Files.h"
#include "app/Layout.h"
#include "app/Unit1.h"
#include "controls/Cylinder.h"
#include "controls/orvexpack.h"
#include "matching/Match.h"
#include "optimizer/HTMLCompressor.h"
#include "optimizer/Saving.h"
#include "platform/Status.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Shell.h"
#include "platform/qt/StdCtrls.h"

using namespace marklean;

namespace {

const char kNoFile[] = "You need to select a file to compress";

// The command word each button's pictures show, for screen readers.
const char* CommandWord(const std::string& word) {
  static const struct {
    const char* picture;
    const char* word;
  } words[] = {{"browse", "Browse"},  {"close", "Close"},       {"next", "Next >"},
               {"back", "< Back"},    {"optimize", "Optimize"}, {"newfile", "New File"},
               {"restore", "Restore"}};
  for (const auto& w : words)
    if (word == w.picture) return w.word;
  return "";
}

TOrvexButton* PlaceButton(TComponent* owner, const char* name, TWinControl* page, int left, int top,
                          const char* word) {
  TOrvexButton* button = Place<TOrvexButton>(owner, name, page, left, top, 55, 20);
  button->SetAccessibleName(CommandWord(word));
  // Placed in reading order, so Tab follows the page.
  button->SetTabStop(true);
  button->SetStretch(false);
  button->SetTransparent(true);
  button->SetTransparentColor(clNavy);
  TBitmap up, down;
  up.LoadFromResource(std::string(":/pictures/button-") + word + "-up.png");
  down.LoadFromResource(std::string(":/pictures/button-") + word + "-down.png");
  // The mouse-over look is the up picture.
  button->SetUpImage(up);
  button->SetMouseOverImage(up);
  button->SetDownImage(down);
  return button;
}

TLabel* PlaceText(TComponent* owner, const char* name, TWinControl* page, int left, int top,
                  int width, int height, const char* caption, bool wordWrap) {
  TLabel* label = Place<TLabel>(owner, name, page, left, top, width, height);
  SetFont(label->Font(), "Arial", 11, clWindowText);
  if (wordWrap) {
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(left, top, width, height);
  }
  label->SetCaption(caption);
  return label;
}

// A path field is read by the prompt above it, and the prompt labels it.
void NameAfter(TEdit* edit, TLabel* prompt) {
  edit->SetAccessibleName(prompt->Caption());
  prompt->Label()->setBuddy(edit->LineEdit());
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Why no file can be optimized at this path, for the box that says so.
std::string WhyNoFile(const std::string& path) {
  if (path.empty()) return "No file has been chosen: type its path or use Browse.";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Quoted(path) + ": " + ErrnoText(errno) + ".";
  if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder, not a file.";
  return Quoted(path) + " is not a file.";
}

}  // namespace

// --- building the pages --------------------------------------------------------

void TForm1::BuildInputPage() {
  inputPage_ = PlacePanel(this, "Panel5", this, 123, 24, 265, 161);
  TLabel* inputPrompt = PlaceText(this, "Label4", inputPage_, 0, 0, 273, 17,
                                  "Select the web document you would like to optimize:", true);
  TPanel* frame = PlacePanel(this, "Panel4", inputPage_, 0, 24, 265, 17);
  frame->SetBevelOuter(bvLowered);
  inputPath_ = Place<TEdit>(this, "Edit1", frame, 1, 1, 264, 15);
  inputPath_->SetBorderless(true);
  SetFont(inputPath_->Font(), "Arial", 11, clWindowText);
  NameAfter(inputPath_, inputPrompt);
  TOrvexButton* browse = PlaceButton(this, "OrvexButton3", inputPage_, 200, 48, "browse");
  TLabel* warning =
      PlaceText(this, "Label8", inputPage_, 8, 80, 245, 41,
                "Warning:  Trying to run executable files, batch files, com files, and/or dll "
                "files through this process will corrupt them!",
                true);
  SetFont(warning->Font(), "MS Sans Serif", 11, clWindowText);
  TImage* aboutIcon = PlacePicture(this, "Image11", inputPage_, 8, 136, "about-icon.png");
  aboutIcon->SetAccessibleName("About Marklean");
  aboutIcon->SetTabStop(true);
  aboutText_ = Place<TLabel>(this, "Label9", inputPage_, 19, 140, 0, 0);
  SetFont(aboutText_->Font(), "Arial", 9, clBlue);
  aboutText_->SetCaption("   About Marklean");
  aboutText_->Hide();
  inputCloseButton_ = PlaceButton(this, "OrvexButton1", inputPage_, 136, 136, "close");
  inputNextButton_ = PlaceButton(this, "OrvexButton2", inputPage_, 200, 136, "next");

  inputCloseButton_->SetOnClick(Handler(this, &TForm1::RequestClose));
  inputNextButton_->SetOnClick(Handler(this, &TForm1::LeaveInputPage));
  browse->SetOnClick(Handler(this, &TForm1::BrowseForInput));
  aboutIcon->SetOnMouseMove([this](TComponent*, TShiftState, int, int) { ShowAboutText(); });
  inputPage_->SetOnMouseMove([this](TComponent*, TShiftState, int, int) { HideAboutText(); });
  aboutIcon->SetOnClick(Handler(this, &TForm1::ShowAboutBox));
  aboutText_->SetOnClick(Handler(this, &TForm1::ShowAboutBox));
}

void TForm1::BuildOptionsPage() {
  optionsPage_ = PlacePanel(this, "Panel6", this, 123, 24, 265, 161);
  PlaceText(this, "Label5", optionsPage_, 0, 0, 257, 17,
            "Select the options you wish to use:", false);
  struct Box {
    TCheckBox** box;
    const char* name;
    int width;
    const char* caption;
  };
  const Box boxes[] = {
      {&simpleTagsBox_, "CheckBox1", 209, "Use simple tags (<strong> to <b>, etc.)"},
      {&centerBox_, "CheckBox2", 209, "Use tag <center> instead of <p align=...>"},
      {&invCommasBox_, "CheckBox3", 233, "Remove excessive inverted commas in tags"},
      {&spacesBox_, "CheckBox4", 153, "Remove excessive spaces"},
      {&returnsBox_, "CheckBox5", 193, "Remove excessive returns (0D, 0A)"},
      {&allReturnsBox_, "CheckBox6", 153, "Remove all returns (0D, 0A)"},
      {&webbotsBox_, "CheckBox7", 209, "Remove FrontPage's <!webbot span...> tags"},
  };
  int top = 16;
  for (const Box& b : boxes) {
    TCheckBox* box = Place<TCheckBox>(this, b.name, optionsPage_, 0, top, b.width, 17);
    box->SetColor(clSilver);
    SetFont(box->Font(), "Arial", 11, clBlue);
    box->SetCursor(crHandPoint);
    box->SetCaption(b.caption);
    box->SetChecked(true);
    // Our fonts run a little wider than the ones the widths were made for;
    // a caption is never cut off.
    const int fit = box->CheckBox()->sizeHint().width();
    if (fit > box->Width()) box->SetWidth(std::min(fit, optionsPage_->Width()));
    *b.box = box;
    top += 16;
  }
  optionsCloseButton_ = PlaceButton(this, "OrvexButton4", optionsPage_, 72, 136, "close");
  TOrvexButton* back = PlaceButton(this, "OrvexButton5", optionsPage_, 136, 136, "back");
  optionsNextButton_ = PlaceButton(this, "OrvexButton6", optionsPage_, 200, 136, "next");
  optionsCloseButton_->SetOnClick(Handler(this, &TForm1::RequestClose));
  back->SetOnClick(Handler(this, &TForm1::BackToInputPage));
  optionsNextButton_->SetOnClick(Handler(this, &TForm1::LeaveOptionsPage));
}

void TForm1::BuildOutputPage() {
  outputPage_ = PlacePanel(this, "Panel8", this, 123, 24, 265, 161);
  TLabel* outputPrompt = PlaceText(this, "Label6", outputPage_, 0, 0, 209, 14,
                                   "Choose where to save the optimized file to:", false);
  TPanel* frame = PlacePanel(this, "Panel15", outputPage_, 0, 24, 265, 17);
  frame->SetBevelOuter(bvLowered);
  outputPath_ = Place<TEdit>(this, "Edit2", frame, 1, 1, 264, 15);
  outputPath_->SetBorderless(true);
  SetFont(outputPath_->Font(), "MS Sans Serif", 11, clWindowText);
  NameAfter(outputPath_, outputPrompt);
  TOrvexButton* browse = PlaceButton(this, "OrvexButton7", outputPage_, 200, 48, "browse");
  processingText_ = Place<TLabel>(this, "Label17", outputPage_, 80, 80, 92, 18);
  processingText_->SetAutoSize(false);
  processingText_->SetBounds(80, 80, 92, 18);
  SetFont(processingText_->Font(), "Arial", 15, clWindowText, fsBold);
  processingText_->SetCaption("Processing...");
  processingText_->Hide();
  outputCloseButton_ = PlaceButton(this, "OrvexButton8", outputPage_, 72, 136, "close");
  TOrvexButton* back = PlaceButton(this, "OrvexButton9", outputPage_, 136, 136, "back");
  optimizeButton_ = PlaceButton(this, "OrvexButton10", outputPage_, 200, 136, "optimize");
  browse->SetOnClick(Handler(this, &TForm1::BrowseForOutput));
  outputCloseButton_->SetOnClick(Handler(this, &TForm1::RequestClose));
  back->SetOnClick(Handler(this, &TForm1::BackToOptionsPage));
  optimizeButton_->SetOnClick(Handler(this, &TForm1::StartRun));
}

void TForm1::BuildResultPage() {
  resultPage_ = PlacePanel(this, "Panel17", this, 123, 24, 265, 161);
  PlaceText(this, "Label7", resultPage_, 7, 0, 249, 65,
            "Your file has been optimized to your specifications.  If you find that it "
            "now does not function the way it should press the restore button below and "
            "your file will be returned to it's original state.",
            true);
  savingGauge_ = Place<TCylinder>(this, "Cylinder1", resultPage_, 8, 72, 25, 81);
  savingGauge_->SetColor(clSilver);
  savingGauge_->SetColorScheme(rcLightGreen);
  savingGauge_->SetMin(0);
  savingGauge_->SetMax(100);
  savingGauge_->SetProgress(0);
  savingGauge_->SetShowPercentage(true);
  savingGauge_->SetAccessibleName("Saving");
  TFont white;
  white.SetColor(clWhite);
  savingGauge_->SetFont(white);
  PlaceText(this, "Label10", resultPage_, 40, 70, 0, 0, "Previous File Size:", false);
  previousSize_ = PlaceText(this, "Label12", resultPage_, 48, 86, 0, 0, "Label12", false);
  previousSize_->Font().SetColor(clBlue);
  PlaceText(this, "Label11", resultPage_, 40, 102, 0, 0, "Optimized File Size:", false);
  optimizedSize_ = PlaceText(this, "Label13", resultPage_, 48, 118, 0, 0, "Label13", false);
  optimizedSize_->Font().SetColor(clBlue);
  outputLink_ = PlaceText(this, "Label16", resultPage_, 152, 96, 0, 0, "Label16", false);
  SetFont(outputLink_->Font(), "Arial", 11, clBlue, fsUnderline);
  outputLink_->SetCursor(crHandPoint);
  outputLink_->SetTabStop(true);
  TOrvexButton* newFile = PlaceButton(this, "OrvexButton11", resultPage_, 72, 136, "newfile");
  TOrvexButton* restore = PlaceButton(this, "OrvexButton12", resultPage_, 136, 136, "restore");
  resultCloseButton_ = PlaceButton(this, "OrvexButton13", resultPage_, 200, 136, "close");
  newFile->SetOnClick(Handler(this, &TForm1::StartOver));
  restore->SetOnClick(Handler(this, &TForm1::Restore));
  resultCloseButton_->SetOnClick(Handler(this, &TForm1::RequestClose));
  outputLink_->SetOnClick(Handler(this, &TForm1::OpenOutput));
}

// --- which page shows, and what reaches it ---------------------------------------

int TForm1::CurrentPage() const {
  TPanel* pages[] = {inputPage_, optionsPage_, outputPage_, resultPage_};
  for (int i = 0; i < 4; ++i)
    if (pages[i]->Visible()) return i + 1;
  return 0;
}

void TForm1::ShowPage(TPanel* leave, TPanel* enter) {
  leave->Hide();
  enter->Show();
}

void TForm1::PageShown() {
  TPanel* pages[] = {inputPage_, optionsPage_, outputPage_, resultPage_};
  const int current = CurrentPage();
  TPanel* shown = current > 0 ? pages[current - 1] : nullptr;
  // The pages lie on top of each other and those underneath stay visible;
  // only the one the user sees may take the keyboard, or Tab and Space
  // would change fields nobody can see.
  for (TPanel* page : pages) {
    page->Widget()->setEnabled(page == shown);
    page->SetAccessibleHidden(page != shown);
  }
  if (shown == shownPage_) return;
  shownPage_ = shown;
  // The page's first field takes the keys; on the result page, which has
  // none, the window itself (Enter and Escape still work).
  QWidget* first = Widget();
  if (shown == inputPage_) first = inputPath_->Widget();
  if (shown == optionsPage_) first = simpleTagsBox_->Widget();
  if (shown == outputPage_) first = outputPath_->Widget();
  first->setFocus(Qt::OtherFocusReason);
}

void TForm1::PressButtonForKey(uint16_t& key, TShiftState shift) {
  if (shift != 0) return;
  TOrvexButton* forward[] = {inputNextButton_, optionsNextButton_, optimizeButton_, nullptr};
  TOrvexButton* close[] = {inputCloseButton_, optionsCloseButton_, outputCloseButton_,
                           resultCloseButton_};
  const int page = CurrentPage();
  if (page < 1) return;
  TOrvexButton* button = nullptr;
  if (key == VK_RETURN) button = forward[page - 1];
  if (key == VK_ESCAPE) button = close[page - 1];
  if (!button) return;
  key = 0;
  if (button->OnClick()) button->OnClick()(button);
}

bool TForm1::TakeDroppedFile(const std::string& path, bool drop) {
  // Nothing is taken while the window works, a drop no more than a click.
  if (busy_) return false;
  const int page = CurrentPage();
  TEdit* field = page == 1 ? inputPath_ : page == 3 ? outputPath_ : nullptr;
  if (!field) return false;
  if (drop) {
    field->SetText(path);
    field->Widget()->setFocus(Qt::OtherFocusReason);
  }
  return true;
}

void TForm1::OpenFromCommandLine(int argc, char** argv) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (options && !word.empty() && word[0] == '-') continue;
    if (CurrentPage() == 1) inputPath_->SetText(word);
    return;
  }
}

// --- page 1: the input -------------------------------------------------------------

void TForm1::BrowseForInput() {
  // The dialog opens where the path already points.
  openDialog_->SetFileName(inputPath_->Text());
  if (openDialog_->Execute()) TakeChosenInput();
}

void TForm1::TakeChosenInput() {
  inputPath_->SetText(openDialog_->FileName());
  // Read access is all measuring needs, so a read-only input can be chosen;
  // what the optimizer would refuse is refused here already.
  previousSize_->SetCaption(std::to_string(MeasureDocument(inputPath_->Text())));
}

void TForm1::LeaveInputPage() {
  // What was typed or pasted is taken as the user means it, and shown so.
  if (const std::string typed = TypedPath(inputPath_->Text()); typed != inputPath_->Text())
    inputPath_->SetText(typed);
  const std::string input = inputPath_->Text();
  if (!FileExists(input)) {
    Application->MessageBox(kNoFile, TMsgDlgType::mtWarning, WhyNoFile(input));
    return;
  }
  // The copy is read before anything changes: if it cannot be read, the
  // error box says so and page 1 stays, so Restore never writes an empty or
  // an earlier copy over the user's file. A pipe, a device or a huge file
  // is refused before reading, as the optimizer would refuse it.
  std::string copy;
  ReadState asRead;
  WhileBusy([&] { copy = ReadDocument(input, &asRead); });
  ShowPage(inputPage_, optionsPage_);
  outputPath_->SetText(input);
  confirmedOutput_.clear();
  backupCopy_->SetText(std::move(copy));
  inputAsRead_ = asRead;
  outputMatcher_->SetPattern(input);
}

// --- page 2: the options -----------------------------------------------------------

void TForm1::BackToInputPage() {
  ShowPage(optionsPage_, inputPage_);
}

void TForm1::LeaveOptionsPage() {
  compressor_->SetSimpleTags(simpleTagsBox_->Checked());
  compressor_->SetCenter(centerBox_->Checked());
  compressor_->SetInvCommas(invCommasBox_->Checked());
  compressor_->SetSpaces(spacesBox_->Checked());
  compressor_->SetReturns(returnsBox_->Checked());
  compressor_->SetAllReturns(allReturnsBox_->Checked());
  compressor_->SetWebbots(webbotsBox_->Checked());
  ShowPage(optionsPage_, outputPage_);
}

// --- page 3: the output and the run ------------------------------------------------

void TForm1::BrowseForOutput() {
  saveDialog_->SetFileName(outputPath_->Text());
  if (saveDialog_->Execute()) {
    outputPath_->SetText(saveDialog_->FileName());
    // The dialog has asked before replacing it.
    confirmedOutput_ = saveDialog_->FileName();
  }
}

void TForm1::BackToOptionsPage() {
  ShowPage(outputPage_, optionsPage_);
}

void TForm1::StartRun() {
  if (const std::string typed = TypedPath(outputPath_->Text()); typed != outputPath_->Text())
    outputPath_->SetText(typed);
  const std::string input = inputPath_->Text();
  const std::string output = outputPath_->Text();
  // A typed path gets the question the save dialog asks before it replaces
  // a file; replacing the input is what the run is for.
  if (output != confirmedOutput_ && FileExists(output) && !SameFile(input, output) &&
      ConfirmYesNo(Quoted(output) + " already exists.\nDo you want to replace it?", mrNo) != mrYes)
    return;
  processingText_->Show();
  processingText_->Widget()->repaint();
  outputMatcher_->SetSource(outputPath_->Text());
  RunOptimizer();
}

void TForm1::RunOptimizer() {
  const std::string input = inputPath_->Text();
  const std::string output = outputPath_->Text();
  // A failed load or save stops the run on page 3 with the reason; nothing
  // of an earlier run can reach the output.
  auto stop = [this](const std::string& why) {
    processingText_->Hide();
    Application->MessageBox(why, TMsgDlgType::mtError);
  };
  // The run optimizes the bytes page 1 read, rather than reading the
  // document again, while the file surely still holds them (Unchanged).
  // Restore gives back what the run optimized: a document that may have
  // been saved again since (or replaced, or removed) is loaded anew and
  // becomes the copy. The old copy goes before that load, so that the run
  // holds the document twice at most: as the copy for Restore and as the
  // result it optimizes in place.
  const bool load = !inputAsRead_ || !Unchanged(input, *inputAsRead_);
  if (load) {
    backupCopy_->Clear();
    inputAsRead_.reset();
  }
  const std::string& copy = backupCopy_->Text();
  std::string loaded;
  std::optional<ReadState> loadedAsRead;
  std::string failure;
  WhileBusy([&] {
    if (load) {
      try {
        ReadState asRead;
        loaded = LoadDocument(input, &asRead);
        loadedAsRead = asRead;
      } catch (const std::exception& e) {
        failure = e.what();
        return;
      }
    }
    try {
      NoteOutputBefore(input, output);
    } catch (const std::exception& e) {
      failure =
          Quoted(output) + " is left as it is: its content cannot be kept for Restore. " + e.what();
      return;
    }
    std::string result = load ? loaded : copy;
    result.resize(OptimizeBytes(result.data(), result.size(), compressor_->Options()));
    // Written through our own replacement, so that an output with other
    // hard links (the input under another name) is written in place and
    // stays one file with them. An empty result is an empty file all the
    // same.
    try {
      WriteFileAtomically(output, result);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  // What was loaded is the document as it is now, whether or not the save
  // worked: the copy from here on, for Restore or for the next try.
  if (loadedAsRead) {
    backupCopy_->SetText(std::move(loaded));
    inputAsRead_ = loadedAsRead;
  }
  if (!failure.empty()) {
    stop(failure);
    return;
  }
  const int64_t previous = static_cast<int64_t>(backupCopy_->Text().size());
  ShowPage(outputPage_, resultPage_);

  const int64_t optimized = MeasureFile(output);
  previousSize_->SetCaption(std::to_string(previous));
  optimizedSize_->SetCaption(std::to_string(optimized));
  const int saving = static_cast<int>(SavingPercent(previous, optimized));
  savingGauge_->SetProgress(saving);
  savingGauge_->SetAccessibleValue(std::to_string(saving) + " % saved");
  outputLink_->SetCaption(ExtractFileName(output));
}

// --- page 4: the result --------------------------------------------------------------

void TForm1::OpenOutput() {
  const std::string output = outputPath_->Text();
  const std::string cannot = "Cannot open " + Quoted(output) + ".";
  const char noProgram[] =
      "The desktop has no program set up for this kind of file, or the program could not be "
      "started.";
  // The desktop's opener would start, find nothing and end quietly.
  if (!FileExists(output)) {
    Application->MessageBox(cannot, TMsgDlgType::mtWarning, "The file is no longer there.");
    return;
  }
  // The opener's own failure comes later; by then the window may be gone.
  const QPointer<QWidget> window = Widget();
  auto failed = [window, cannot, noProgram = std::string(noProgram)](const std::string& why) {
    if (!window) return;
    Guarded([&] {
      Application->MessageBox(cannot, TMsgDlgType::mtWarning,
                              why.empty() ? noProgram : noProgram + "\n" + why);
    });
  };
  if (!ShellOpenDocument(output, failed))
    Application->MessageBox(cannot, TMsgDlgType::mtWarning, noProgram);
}

void TForm1::StartOver() {
  processingText_->Hide();
  backupCopy_->Clear();
  inputAsRead_.reset();
  confirmedOutput_.clear();
  outputBefore_ = OutputBefore::None;
  outputBytes_.clear();
  inputPath_->SetText("");
  outputPath_->SetText("");
  ShowPage(resultPage_, inputPage_);
}
