// The main window: its own title strip and frame, the four-page wizard that
// leads through one optimization, and the backup copy that Restore writes
// back. Every control carries its name as its Qt object name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Forms.h"

class TImage;
class TLabel;
class TPanel;
class TEdit;
class TCheckBox;
class TMemo;
class TPopupMenu;
class TMenuItem;
class TOpenDialog;
class TSaveDialog;
class TOrvexButton;
class TCylinder;
class THTMLCompressor;
class TMatch;

// The saving in percent when a document of `previous` bytes became
// `optimized` bytes: 100 - optimized / previous * 100, in long double,
// rounded to the nearest integer with halves to even. Negative when the
// document grew. An empty previous document saves 0.
int SavingPercent(int64_t previous, int64_t optimized);

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  void WndProc(TMessage& message) override;

  // Title strip and closing.
  void FormCloseQuery(bool& canClose);
  void Label1Click();
  void CloseALTF41Click();
  void Label2Click();
  void Minimize1Click();
  void Label14Click();
  void Ontop();
  void Offtop();
  void Label15Click();
  void Image11MouseMove();
  void Panel5MouseMove();
  void Image11Click();
  void Label9Click();

  // The wizard.
  void OrvexButton1Click();
  void OrvexButton2Click();
  void OrvexButton3Click();
  void browseopen();
  void OrvexButton4Click();
  void OrvexButton5Click();
  void OrvexButton6Click();
  void OrvexButton7Click();
  void OrvexButton8Click();
  void OrvexButton9Click();
  void OrvexButton10Click();
  void Compress();
  void OrvexButton11Click();
  void OrvexButton12Click();
  void OrvexButton13Click();
  void Label16Click();
  void matchmade();
  void nomatchmade();

  // The page the user sees: 1 to 4 (the topmost visible page).
  int CurrentPage() const;

  // Keys that no control used: Enter is the page's forward button, Escape
  // its Close.
  void FormKeyDown(uint16_t& key, TShiftState shift);
  // A file dragged over the window: taken into the path field of the page
  // that shows (the input on page 1, the output on page 3).
  bool FormDropFile(const std::string& path, bool drop);
  // `marklean FILE`: the file goes into page 1's path field. Options (words
  // starting with "-") are not files; after "--" every word is.
  void OpenFromCommandLine(int argc, char** argv);

  // Frame.
  TImage *Image1, *Image2, *Image3, *Image4;
  TLabel* Label3;
  TPanel* Panel2;
  TImage* Image7;
  // Title-strip controls.
  TPanel* Panel10;
  TImage* Image15;
  TPanel* Panel3;
  TImage *Image12, *Image14, *Image13;
  TLabel* Label14;
  TPanel* Panel11;
  TImage *Image16, *Image17;
  TLabel* Label15;
  TPanel* Panel1;
  TImage *Image8, *Image6;
  TLabel* Label2;
  TPanel* Panel9;
  TImage* Image10;
  TPanel* Panel7;
  TImage *Image9, *Image5;
  TLabel* Label1;
  TPopupMenu* PopupMenu1;
  TMenuItem *Minimize1, *N1, *CloseALTF41;

  // Pages.
  TPanel *Panel5, *Panel6, *Panel8, *Panel17;
  // Page 1.
  TLabel* Label4;
  TPanel* Panel4;
  TEdit* Edit1;
  TOrvexButton* OrvexButton3;
  TLabel* Label8;
  TImage* Image11;
  TLabel* Label9;
  TOrvexButton *OrvexButton1, *OrvexButton2;
  // Page 2.
  TLabel* Label5;
  TCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7;
  TOrvexButton *OrvexButton4, *OrvexButton5, *OrvexButton6;
  // Page 3.
  TLabel* Label6;
  TPanel* Panel15;
  TEdit* Edit2;
  TOrvexButton* OrvexButton7;
  TLabel* Label17;
  TOrvexButton *OrvexButton8, *OrvexButton9, *OrvexButton10;
  // Page 4.
  TLabel* Label7;
  TCylinder* Cylinder1;
  TLabel *Label10, *Label12, *Label11, *Label13, *Label16;
  TOrvexButton *OrvexButton11, *OrvexButton12, *OrvexButton13;

  // Components without a face.
  THTMLCompressor* HTML;
  TMatch* Match;
  TMemo* Memo1;  // the backup copy of the input document, exact bytes
  TOpenDialog* OpenDialog1;
  TSaveDialog* SaveDialog1;

 private:
  void BuildFrame();
  void BuildTitleControls();
  void BuildPage1();
  void BuildPage2();
  void BuildPage3();
  void BuildPage4();
  void ShowPage(TPanel* leave, TPanel* enter);
  void PageShown();
  // What the run found at the output path before it wrote there, so that
  // Restore gives back exactly what was there.
  enum class OutputBefore { None, Input, Created, Existed, NotAFile };
  void NoteOutputBefore(const std::string& input, const std::string& output);
  void RestoreOutput(const std::string& output);

  class PageWatch;
  PageWatch* pageWatch_ = nullptr;
  TPanel* shownPage_ = nullptr;
  std::string confirmedOutput_;  // the save dialog asked about this one
  OutputBefore outputBefore_ = OutputBefore::None;
  std::string outputBytes_;  // the output's bytes before the run, when it existed
};

extern TForm1* Form1;
