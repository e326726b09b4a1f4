#include "app/Unit1.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QLineEdit>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/Build.h"
#include "app/Files.h"
#include "app/Unit2.h"
#include "controls/Cylinder.h"
#include "controls/orvexpack.h"
#include "matching/Match.h"
#include "optimizer/HTMLCompressor.h"
#include "platform/Dialogs.h"
#include "platform/Menus.h"
#include "platform/Shell.h"
#include "platform/StdCtrls.h"

using namespace marklean;

TForm1* Form1 = nullptr;

namespace {

const char kQuitQuestion[] = "Are you sure you want to quit Marklean";
const char kNoFile[] = "You need to select a file to compress";
const char kRestored[] = "Your file has been restored to its original state";
const char kOpenTitle[] = "Choose the web document you would like to optimize";
const char kOpenFilter[] =
    "Web Documents|*.htm;*.html;*.asp;*.cfm;*.cfml;*.dbm;*.css;*.php;*.php3;*.pht;*.phtml;"
    "*.shtm;*.shtml;*.cfml;*.dbm;*.asa;*.js;*.vb;*.vbs;*.bas;*.cgi;*.pl;*.txt;*.sql;*.vtm;"
    "*.vtml;*.wml;";
const char kSaveTitle[] = "Save you web document as a different file";

TNotifyEvent Handler(TForm1* form, void (TForm1::*handler)()) {
  return [form, handler](TComponent*) { Guarded([&] { (form->*handler)(); }); };
}

TMouseEvent Press(TImage* picture, bool show) {
  return [picture, show](TComponent*, TMouseButton, TShiftState, int, int) {
    picture->SetVisible(show);
  };
}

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

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Why no file can be optimized at this path, for the box that says so.
std::string WhyNoFile(const std::string& path) {
  if (path.empty()) return "No file has been chosen: type its path or use Browse.";
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Quoted(path) + ": " + std::strerror(errno) + ".";
  if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder, not a file.";
  return Quoted(path) + " is not a file.";
}

}  // namespace

// Follows the pages as they are shown and hidden, whoever does it.
class TForm1::PageWatch : public QObject {
 public:
  explicit PageWatch(TForm1* form) : form_(form) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) form_->PageShown();
    return false;
  }

 private:
  TForm1* form_;
};

int SavingPercent(int64_t previous, int64_t optimized) {
  if (previous == 0) return 0;
  const long double ratio =
      static_cast<long double>(optimized) / static_cast<long double>(previous);
  const long double product = ratio * 100.0L;
  const long double saving = 100.0L - product;
  // lrintl rounds in the current mode, which is to nearest with halves to
  // even unless someone changed it.
  return static_cast<int>(std::lrintl(saving));
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  SetName("Form1");
  Widget()->setObjectName("Form1");
  SetCaption("Marklean 1.1c");
  SetBounds(0, 0, 393, 190);
  SetPosition(poScreenCenter);
  SetColor(clSilver);
  QIcon icon;
  icon.addFile(":/pictures/marklean-16.png", QSize(16, 16));
  icon.addFile(":/pictures/marklean-32.png", QSize(32, 32));
  SetIcon(icon);
  SetOnCloseQuery([this](TComponent*, bool& canClose) {
    Guarded([&] {
      canClose = false;
      FormCloseQuery(canClose);
    });
  });

  HTML = new THTMLCompressor(this);
  HTML->SetName("HTML");
  HTML->SetBlockquoteToUl(false);
  Match = new TMatch(this);
  Match->SetName("Match");
  // Linux file names differ by letter case: "page.htm" is not in
  // "PAGE.HTM.bak".
  Match->SetCaseSensitive(true);
  Match->SetSourceIsFile(false);
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetName("OpenDialog1");
  OpenDialog1->SetTitle(kOpenTitle);
  OpenDialog1->SetFilter(kOpenFilter);
  OpenDialog1->SetOptions(ofHideReadOnly | ofEnableSizing);
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetName("SaveDialog1");
  SaveDialog1->SetTitle(kSaveTitle);
  SaveDialog1->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofEnableSizing);

  BuildFrame();
  BuildTitleControls();
  // The pages lie on top of each other, page 1 topmost; all start visible.
  BuildPage1();
  BuildPage2();
  BuildPage3();
  BuildPage4();
  Panel8->Widget()->raise();
  Panel6->Widget()->raise();
  Panel5->Widget()->raise();
  pageWatch_ = new PageWatch(this);
  for (TPanel* page : {Panel5, Panel6, Panel8, Panel17})
    page->Widget()->installEventFilter(pageWatch_);
  PageShown();

  SetOnKeyDown([this](TComponent*, uint16_t& key, TShiftState shift) {
    Guarded([&] { FormKeyDown(key, shift); });
  });
  // Files dropped on the window go to its path fields, never into the
  // edits as the text of a URL.
  Edit1->LineEdit()->setAcceptDrops(false);
  Edit2->LineEdit()->setAcceptDrops(false);
  SetOnDropFile([this](TComponent*, const std::string& path, bool drop) {
    bool taken = false;
    Guarded([&] { taken = FormDropFile(path, drop); });
    return taken;
  });
}

TForm1::~TForm1() {
  // The pages go with the window; they must not report back meanwhile.
  delete pageWatch_;
  pageWatch_ = nullptr;
}

void TForm1::BuildFrame() {
  Image1 = PlacePicture(this, "Image1", this, 0, 0, "titlestrip-main.jpg");
  Image2 = PlacePicture(this, "Image2", this, 0, 22, "border-left.png");
  Image3 = PlacePicture(this, "Image3", this, 388, 22, "border-right.png");
  Image4 = PlacePicture(this, "Image4", this, 4, 185, "border-bottom.png");
  Label3 = Place<TLabel>(this, "Label3", this, 122, 4, 164, 17);
  Label3->SetAutoSize(false);
  Label3->SetBounds(122, 4, 164, 17);
  Label3->SetAlignment(taCenter);
  SetFont(Label3->Font(), "MS Sans Serif", 11, clWhite, fsBold);
  Label3->SetCaption("Marklean 1.1");
  Panel2 = PlacePanel(this, "Panel2", this, 4, 22, 117, 163);
  Image7 = PlacePicture(this, "Image7", Panel2, 0, 0, "side.jpg");
}

void TForm1::BuildTitleControls() {
  // Each control: a small panel with its normal picture, the hidden pressed
  // (and active) pictures over it, and a caption-less label on top that
  // takes the mouse and shows the hint.
  auto target = [this](const char* name, TPanel* panel, const char* hint) {
    TLabel* label = Place<TLabel>(this, name, panel, 0, 0, panel->Width(), panel->Height());
    label->SetAutoSize(false);
    label->SetBounds(0, 0, panel->Width(), panel->Height());
    label->SetHint(hint);
    label->SetShowHint(true);
    return label;
  };

  Panel10 = PlacePanel(this, "Panel10", this, 2, 2, 17, 18);
  Image15 = PlacePicture(this, "Image15", Panel10, 0, 0, "system-icon.png");

  Panel3 = PlacePanel(this, "Panel3", this, 21, 2, 15, 18);
  Image12 = PlacePicture(this, "Image12", Panel3, 0, 0, "ontop-normal.png");
  Image14 = PlacePicture(this, "Image14", Panel3, 0, 0, "ontop-active.png");
  Image13 = PlacePicture(this, "Image13", Panel3, 0, 0, "ontop-pressed.png");
  Image14->Hide();
  Image13->Hide();
  Label14 = target("Label14", Panel3, "Toggle program ontop");

  Panel11 = PlacePanel(this, "Panel11", this, 39, 2, 16, 17);
  Image16 = PlacePicture(this, "Image16", Panel11, 0, 0, "shrink-normal.png");
  Image17 = PlacePicture(this, "Image17", Panel11, 0, 0, "shrink-pressed.png");
  Image17->Hide();
  Label15 = target("Label15", Panel11, "Shrink/Enlarge window");

  Panel1 = PlacePanel(this, "Panel1", this, 342, 2, 18, 17);
  Image8 = PlacePicture(this, "Image8", Panel1, 0, 0, "minimize-normal.png");
  Image6 = PlacePicture(this, "Image6", Panel1, 0, 0, "minimize-pressed.png");
  Image6->Hide();
  Label2 = target("Label2", Panel1, "Minimize");

  Panel9 = PlacePanel(this, "Panel9", this, 360, 2, 9, 17);
  Image10 = PlacePicture(this, "Image10", Panel9, 0, 0, "separator.png");

  Panel7 = PlacePanel(this, "Panel7", this, 373, 2, 18, 18);
  Image9 = PlacePicture(this, "Image9", Panel7, 0, 0, "close-normal.png");
  Image5 = PlacePicture(this, "Image5", Panel7, 0, 2, "close-pressed.png");
  Image5->Hide();
  Label1 = target("Label1", Panel7, "Close    Alt+F4");
  Label14->SetAccessibleName("Toggle program ontop");
  Label15->SetAccessibleName("Shrink/Enlarge window");
  Label2->SetAccessibleName("Minimize");
  Label1->SetAccessibleName("Close");

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  Minimize1 = PopupMenu1->Add("Minimize1", "Minimize");
  N1 = PopupMenu1->Add("N1", "-");
  CloseALTF41 = PopupMenu1->Add("CloseALTF41", "Close     Alt+F4");
  CloseALTF41->SetDefault(true);
  Minimize1->SetOnClick([this] { Guarded([this] { Minimize1Click(); }); });
  CloseALTF41->SetOnClick([this] { Guarded([this] { CloseALTF41Click(); }); });

  Image15->SetOnMouseUp([this](TComponent*, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight) return;
    const QPoint at = QCursor::pos();
    PopupMenu1->Popup(at.x(), at.y());
  });

  Label1->SetOnClick(Handler(this, &TForm1::Label1Click));
  Label2->SetOnClick(Handler(this, &TForm1::Label2Click));
  Label14->SetOnClick(Handler(this, &TForm1::Label14Click));
  Label15->SetOnClick(Handler(this, &TForm1::Label15Click));
  Label1->SetOnMouseDown(Press(Image5, true));
  Label1->SetOnMouseUp(Press(Image5, false));
  Label2->SetOnMouseDown(Press(Image6, true));
  Label2->SetOnMouseUp(Press(Image6, false));
  Label14->SetOnMouseDown(Press(Image13, true));
  Label14->SetOnMouseUp(Press(Image13, false));
  Label15->SetOnMouseDown(Press(Image17, true));
  Label15->SetOnMouseUp(Press(Image17, false));
}

void TForm1::BuildPage1() {
  Panel5 = PlacePanel(this, "Panel5", this, 123, 24, 265, 161);
  Label4 = PlaceText(this, "Label4", Panel5, 0, 0, 273, 17,
                     "Select the web document you would like to optimize:", true);
  Panel4 = PlacePanel(this, "Panel4", Panel5, 0, 24, 265, 17);
  Panel4->SetBevelOuter(bvLowered);
  Edit1 = Place<TEdit>(this, "Edit1", Panel4, 1, 1, 264, 15);
  Edit1->SetBorderless(true);
  SetFont(Edit1->Font(), "Arial", 11, clWindowText);
  OrvexButton3 = PlaceButton(this, "OrvexButton3", Panel5, 200, 48, "browse");
  Label8 = PlaceText(this, "Label8", Panel5, 8, 80, 245, 41,
                     "Warning:  Trying to run executable files, batch files, com files, and/or dll "
                     "files through this process will corrupt them!",
                     true);
  SetFont(Label8->Font(), "MS Sans Serif", 11, clWindowText);
  Image11 = PlacePicture(this, "Image11", Panel5, 8, 136, "about-icon.png");
  Image11->SetAccessibleName("About Marklean");
  Label9 = Place<TLabel>(this, "Label9", Panel5, 19, 140, 0, 0);
  SetFont(Label9->Font(), "Arial", 9, clBlue);
  Label9->SetCaption("   About Marklean");
  Label9->Hide();
  OrvexButton1 = PlaceButton(this, "OrvexButton1", Panel5, 136, 136, "close");
  OrvexButton2 = PlaceButton(this, "OrvexButton2", Panel5, 200, 136, "next");

  OrvexButton1->SetOnClick(Handler(this, &TForm1::OrvexButton1Click));
  OrvexButton2->SetOnClick(Handler(this, &TForm1::OrvexButton2Click));
  OrvexButton3->SetOnClick(Handler(this, &TForm1::OrvexButton3Click));
  Image11->SetOnMouseMove([this](TComponent*, TShiftState, int, int) { Image11MouseMove(); });
  Panel5->SetOnMouseMove([this](TComponent*, TShiftState, int, int) { Panel5MouseMove(); });
  Image11->SetOnClick(Handler(this, &TForm1::Image11Click));
  Label9->SetOnClick(Handler(this, &TForm1::Label9Click));
}

void TForm1::BuildPage2() {
  Panel6 = PlacePanel(this, "Panel6", this, 123, 24, 265, 161);
  Label5 = PlaceText(this, "Label5", Panel6, 0, 0, 257, 17,
                     "Select the options you wish to use:", false);
  struct Box {
    TCheckBox** box;
    const char* name;
    int width;
    const char* caption;
  };
  const Box boxes[] = {
      {&CheckBox1, "CheckBox1", 209, "Use simple tags (<strong> to <b>, etc.)"},
      {&CheckBox2, "CheckBox2", 209, "Use tag <center> instead of <p align=...>"},
      {&CheckBox3, "CheckBox3", 233, "Remove excessive inverted commas in tags"},
      {&CheckBox4, "CheckBox4", 153, "Remove excessive spaces"},
      {&CheckBox5, "CheckBox5", 193, "Remove excessive returns (0D, 0A)"},
      {&CheckBox6, "CheckBox6", 153, "Remove all returns (0D, 0A)"},
      {&CheckBox7, "CheckBox7", 209, "Remove FrontPage's <!webbot span...> tags"},
  };
  int top = 16;
  for (const Box& b : boxes) {
    TCheckBox* box = Place<TCheckBox>(this, b.name, Panel6, 0, top, b.width, 17);
    box->SetColor(clSilver);
    SetFont(box->Font(), "Arial", 11, clBlue);
    box->SetCursor(crHandPoint);
    box->SetCaption(b.caption);
    box->SetChecked(true);
    // Our fonts run a little wider than the ones the widths were made for;
    // a caption is never cut off.
    const int fit = box->CheckBox()->sizeHint().width();
    if (fit > box->Width()) box->SetWidth(std::min(fit, Panel6->Width()));
    *b.box = box;
    top += 16;
  }
  OrvexButton4 = PlaceButton(this, "OrvexButton4", Panel6, 72, 136, "close");
  OrvexButton5 = PlaceButton(this, "OrvexButton5", Panel6, 136, 136, "back");
  OrvexButton6 = PlaceButton(this, "OrvexButton6", Panel6, 200, 136, "next");
  OrvexButton4->SetOnClick(Handler(this, &TForm1::OrvexButton4Click));
  OrvexButton5->SetOnClick(Handler(this, &TForm1::OrvexButton5Click));
  OrvexButton6->SetOnClick(Handler(this, &TForm1::OrvexButton6Click));
}

void TForm1::BuildPage3() {
  Panel8 = PlacePanel(this, "Panel8", this, 123, 24, 265, 161);
  Label6 = PlaceText(this, "Label6", Panel8, 0, 0, 209, 14,
                     "Choose where to save the optimized file to:", false);
  Panel15 = PlacePanel(this, "Panel15", Panel8, 0, 24, 265, 17);
  Panel15->SetBevelOuter(bvLowered);
  Edit2 = Place<TEdit>(this, "Edit2", Panel15, 1, 1, 264, 15);
  Edit2->SetBorderless(true);
  SetFont(Edit2->Font(), "MS Sans Serif", 11, clWindowText);
  OrvexButton7 = PlaceButton(this, "OrvexButton7", Panel8, 200, 48, "browse");
  Label17 = Place<TLabel>(this, "Label17", Panel8, 80, 80, 92, 18);
  Label17->SetAutoSize(false);
  Label17->SetBounds(80, 80, 92, 18);
  SetFont(Label17->Font(), "Arial", 15, clWindowText, fsBold);
  Label17->SetCaption("Processing...");
  Label17->Hide();
  OrvexButton8 = PlaceButton(this, "OrvexButton8", Panel8, 72, 136, "close");
  OrvexButton9 = PlaceButton(this, "OrvexButton9", Panel8, 136, 136, "back");
  OrvexButton10 = PlaceButton(this, "OrvexButton10", Panel8, 200, 136, "optimize");
  OrvexButton7->SetOnClick(Handler(this, &TForm1::OrvexButton7Click));
  OrvexButton8->SetOnClick(Handler(this, &TForm1::OrvexButton8Click));
  OrvexButton9->SetOnClick(Handler(this, &TForm1::OrvexButton9Click));
  OrvexButton10->SetOnClick(Handler(this, &TForm1::OrvexButton10Click));
}

void TForm1::BuildPage4() {
  Panel17 = PlacePanel(this, "Panel17", this, 123, 24, 265, 161);
  Label7 = PlaceText(this, "Label7", Panel17, 7, 0, 249, 65,
                     "Your file has been optimized to your specifications.  If you find that it "
                     "now does not function the way it should press the restore button below and "
                     "your file will be returned to it's original state.",
                     true);
  Cylinder1 = Place<TCylinder>(this, "Cylinder1", Panel17, 8, 72, 25, 81);
  Cylinder1->SetColor(clSilver);
  Cylinder1->SetColorScheme(rcLightGreen);
  Cylinder1->SetMin(0);
  Cylinder1->SetMax(100);
  Cylinder1->SetProgress(0);
  Cylinder1->SetShowPercentage(true);
  TFont white;
  white.SetColor(clWhite);
  Cylinder1->SetFont(white);
  Label10 = PlaceText(this, "Label10", Panel17, 40, 70, 0, 0, "Previous File Size:", false);
  Label12 = PlaceText(this, "Label12", Panel17, 48, 86, 0, 0, "Label12", false);
  Label12->Font().SetColor(clBlue);
  Label11 = PlaceText(this, "Label11", Panel17, 40, 102, 0, 0, "Optimized File Size:", false);
  Label13 = PlaceText(this, "Label13", Panel17, 48, 118, 0, 0, "Label13", false);
  Label13->Font().SetColor(clBlue);
  Label16 = PlaceText(this, "Label16", Panel17, 152, 96, 0, 0, "Label16", false);
  SetFont(Label16->Font(), "Arial", 11, clBlue, fsUnderline);
  Label16->SetCursor(crHandPoint);
  OrvexButton11 = PlaceButton(this, "OrvexButton11", Panel17, 72, 136, "newfile");
  OrvexButton12 = PlaceButton(this, "OrvexButton12", Panel17, 136, 136, "restore");
  OrvexButton13 = PlaceButton(this, "OrvexButton13", Panel17, 200, 136, "close");
  OrvexButton11->SetOnClick(Handler(this, &TForm1::OrvexButton11Click));
  OrvexButton12->SetOnClick(Handler(this, &TForm1::OrvexButton12Click));
  OrvexButton13->SetOnClick(Handler(this, &TForm1::OrvexButton13Click));
  Label16->SetOnClick(Handler(this, &TForm1::Label16Click));
}

// --- window ------------------------------------------------------------------

void TForm1::WndProc(TMessage& message) {
  TForm::WndProc(message);
  // The window's own surface works as a caption bar: pressing there moves
  // the window. Panels and edits answer for themselves.
  if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

void TForm1::FormCloseQuery(bool& canClose) {
  if (!Showing()) {
    canClose = true;
    return;
  }
  canClose = ConfirmYesNo(kQuitQuestion) == mrYes;
}

void TForm1::Label1Click() {
  Close();
}
void TForm1::CloseALTF41Click() {
  Close();
}
void TForm1::Label2Click() {
  Application->Minimize();
}
void TForm1::Minimize1Click() {
  Application->Minimize();
}

void TForm1::Label14Click() {
  if (Image14->Visible())
    Offtop();
  else
    Ontop();
}

void TForm1::Ontop() {
  Image14->Show();
  SetFormStyle(fsStayOnTop);
}

void TForm1::Offtop() {
  Image14->Hide();
  SetFormStyle(fsNormal);
}

void TForm1::Label15Click() {
  SetHeight(Height() == 190 ? 22 : 190);
}

void TForm1::Image11MouseMove() {
  Label9->Show();
}
void TForm1::Panel5MouseMove() {
  Label9->Hide();
}
void TForm1::Image11Click() {
  Form2->ShowModal();
}
void TForm1::Label9Click() {
  Form2->ShowModal();
}

// --- wizard ------------------------------------------------------------------

int TForm1::CurrentPage() const {
  TPanel* pages[] = {Panel5, Panel6, Panel8, Panel17};
  for (int i = 0; i < 4; ++i)
    if (pages[i]->Visible()) return i + 1;
  return 0;
}

void TForm1::ShowPage(TPanel* leave, TPanel* enter) {
  leave->Hide();
  enter->Show();
}

void TForm1::PageShown() {
  TPanel* pages[] = {Panel5, Panel6, Panel8, Panel17};
  const int current = CurrentPage();
  TPanel* shown = current > 0 ? pages[current - 1] : nullptr;
  // The pages lie on top of each other and those underneath stay visible;
  // only the one the user sees may take the keyboard, or Tab and Space
  // would change fields nobody can see.
  for (TPanel* page : pages) page->Widget()->setEnabled(page == shown);
  if (shown == shownPage_) return;
  shownPage_ = shown;
  // The page's first field takes the keys; on the result page, which has
  // none, the window itself (Enter and Escape still work).
  QWidget* first = Widget();
  if (shown == Panel5) first = Edit1->Widget();
  if (shown == Panel6) first = CheckBox1->Widget();
  if (shown == Panel8) first = Edit2->Widget();
  first->setFocus(Qt::OtherFocusReason);
}

void TForm1::FormKeyDown(uint16_t& key, TShiftState shift) {
  if (shift != 0) return;
  TOrvexButton* forward[] = {OrvexButton2, OrvexButton6, OrvexButton10, nullptr};
  TOrvexButton* close[] = {OrvexButton1, OrvexButton4, OrvexButton8, OrvexButton13};
  const int page = CurrentPage();
  if (page < 1) return;
  TOrvexButton* button = nullptr;
  if (key == VK_RETURN) button = forward[page - 1];
  if (key == VK_ESCAPE) button = close[page - 1];
  if (!button) return;
  key = 0;
  if (button->OnClick()) button->OnClick()(button);
}

bool TForm1::FormDropFile(const std::string& path, bool drop) {
  const int page = CurrentPage();
  TEdit* field = page == 1 ? Edit1 : page == 3 ? Edit2 : nullptr;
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
    if (CurrentPage() == 1) Edit1->SetText(word);
    return;
  }
}

void TForm1::OrvexButton1Click() {
  Close();
}
void TForm1::OrvexButton4Click() {
  Close();
}
void TForm1::OrvexButton8Click() {
  Close();
}
void TForm1::OrvexButton13Click() {
  Close();
}

void TForm1::OrvexButton3Click() {
  // The dialog opens where the path already points.
  OpenDialog1->SetFileName(Edit1->Text());
  if (OpenDialog1->Execute()) browseopen();
}

void TForm1::browseopen() {
  Edit1->SetText(OpenDialog1->FileName());
  // Read access is all measuring needs, so a read-only input can be chosen;
  // what the optimizer would refuse is refused here already.
  Label12->SetCaption(std::to_string(MeasureDocument(Edit1->Text())));
}

void TForm1::OrvexButton2Click() {
  const std::string input = Edit1->Text();
  if (!FileExists(input)) {
    Application->MessageBox(kNoFile, TMsgDlgType::mtWarning, WhyNoFile(input));
    return;
  }
  // The copy is read before anything changes: if it cannot be read, the
  // error box says so and page 1 stays, so Restore never writes an empty or
  // an earlier copy over the user's file. A pipe, a device or a huge file
  // is refused before reading, as the optimizer would refuse it.
  std::string copy = ReadDocument(input);
  ShowPage(Panel5, Panel6);
  Edit2->SetText(input);
  confirmedOutput_.clear();
  Memo1->SetText(std::move(copy));
  Match->SetPattern(input);
}

void TForm1::OrvexButton5Click() {
  ShowPage(Panel6, Panel5);
}

void TForm1::OrvexButton6Click() {
  HTML->SetSimpleTags(CheckBox1->Checked());
  HTML->SetCenter(CheckBox2->Checked());
  HTML->SetInvCommas(CheckBox3->Checked());
  HTML->SetSpaces(CheckBox4->Checked());
  HTML->SetReturns(CheckBox5->Checked());
  HTML->SetAllReturns(CheckBox6->Checked());
  HTML->SetWebbots(CheckBox7->Checked());
  ShowPage(Panel6, Panel8);
}

void TForm1::OrvexButton7Click() {
  SaveDialog1->SetFileName(Edit2->Text());
  if (SaveDialog1->Execute()) {
    Edit2->SetText(SaveDialog1->FileName());
    // The dialog has asked before replacing it.
    confirmedOutput_ = SaveDialog1->FileName();
  }
}

void TForm1::OrvexButton9Click() {
  ShowPage(Panel8, Panel6);
}

void TForm1::OrvexButton10Click() {
  const std::string input = Edit1->Text();
  const std::string output = Edit2->Text();
  // A typed path gets the question the save dialog asks before it replaces
  // a file; replacing the input is what the run is for.
  if (output != confirmedOutput_ && FileExists(output) && !SameFile(input, output) &&
      ConfirmYesNo(Quoted(output) + " already exists.\nDo you want to replace it?") != mrYes)
    return;
  Label17->Show();
  Label17->Widget()->repaint();
  Match->SetSource(Edit2->Text());
  Compress();
}

void TForm1::Compress() {
  const std::string input = Edit1->Text();
  const std::string output = Edit2->Text();
  // A failed load or save stops the run on page 3 with the reason; nothing
  // of an earlier run can reach the output.
  auto stop = [this](const std::string& why) {
    Label17->Hide();
    Application->MessageBox(why, TMsgDlgType::mtError);
  };
  if (!HTML->LoadFromFile(input)) {
    stop("Cannot optimize \"" + input + "\": " + HTML->LastError() + ".");
    return;
  }
  const int64_t previous = HTML->LoadedSize();
  // Restore gives back what this run optimized: the document may have been
  // saved again since page 1 was left.
  std::string loaded(HTML->Buffer() ? HTML->Buffer() : "", static_cast<size_t>(previous));
  try {
    NoteOutputBefore(input, output);
  } catch (const std::exception& e) {
    stop(Quoted(output) + " is left as it is: its content cannot be kept for Restore. " + e.what());
    return;
  }
  HTML->Optimize();
  if (HTML->Buffer() == nullptr) {
    // An empty document (or one that optimizes away entirely) is not saved
    // by the optimizer; its output is an empty file all the same.
    try {
      WriteFileAtomically(output, std::string());
    } catch (const std::exception& e) {
      stop(e.what());
      return;
    }
  } else if (!HTML->SaveToFile(output)) {
    // A read-only output is refused there, although the folder would let
    // the new file be renamed over it.
    stop("Cannot save the optimized document to \"" + output + "\": " + HTML->LastError() + ".");
    return;
  }
  Memo1->SetText(std::move(loaded));
  ShowPage(Panel8, Panel17);

  const int64_t optimized = MeasureFile(output);
  Label12->SetCaption(std::to_string(previous));
  Label13->SetCaption(std::to_string(optimized));
  Cylinder1->SetProgress(SavingPercent(previous, optimized));
  Label16->SetCaption(ExtractFileName(output));
}

void TForm1::Label16Click() {
  const std::string output = Edit2->Text();
  if (ShellOpenDocument(output)) return;
  Application->MessageBox("Cannot open " + Quoted(output) + ".", TMsgDlgType::mtWarning,
                          FileExists(output)
                              ? "The desktop has no program set up for this kind of file, or the "
                                "program could not be started."
                              : "The file is no longer there.");
}

void TForm1::OrvexButton11Click() {
  Label17->Hide();
  Memo1->Clear();
  confirmedOutput_.clear();
  outputBefore_ = OutputBefore::None;
  outputBytes_.clear();
  Edit1->SetText("");
  Edit2->SetText("");
  ShowPage(Panel17, Panel5);
}

// --- backup and restore ------------------------------------------------------

void TForm1::NoteOutputBefore(const std::string& input, const std::string& output) {
  outputBytes_.clear();
  outputBefore_ = OutputBefore::None;
  if (SameFile(input, output)) {
    outputBefore_ = OutputBefore::Input;
    return;
  }
  struct stat info;
  if (::stat(output.c_str(), &info) != 0) {
    // Missing: the run creates it. Anything else the save will report.
    outputBefore_ = errno == ENOENT ? OutputBefore::Created : OutputBefore::NotAFile;
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    outputBefore_ = OutputBefore::NotAFile;
    return;
  }
  outputBytes_ = ReadDocument(output);
  outputBefore_ = OutputBefore::Existed;
}

void TForm1::RestoreOutput(const std::string& output) {
  switch (outputBefore_) {
    case OutputBefore::Existed:
      // The user agreed to replace it, not to lose it.
      WriteFileAtomically(output, outputBytes_);
      break;
    case OutputBefore::Created:
      // A failed deletion (already gone) is no news.
      std::remove(output.c_str());
      break;
    case OutputBefore::Input:     // restored already
    case OutputBefore::NotAFile:  // a device or pipe is left as it is
    case OutputBefore::None:
      break;
  }
}

void TForm1::OrvexButton12Click() {
  // Whether the output is the input is a question about the files: another
  // route to the same file counts, another letter case does not.
  if (SameFile(Edit1->Text(), Edit2->Text()) || Match->Matches())
    matchmade();
  else
    nomatchmade();
}

void TForm1::matchmade() {
  const std::string output = Edit2->Text();
  // An output that held something else before the run gets that back.
  if (outputBefore_ == OutputBefore::Existed || outputBefore_ == OutputBefore::NotAFile)
    RestoreOutput(output);
  else
    WriteFileAtomically(output, Memo1->Text());
  Application->MessageBox(kRestored);
}

void TForm1::nomatchmade() {
  const std::string input = Edit1->Text();
  const std::string output = Edit2->Text();
  WriteFileAtomically(input, Memo1->Text());
  // Two different texts can name one file (a relative path, a link): then
  // the output is the file just restored and must stay.
  if (!SameFile(input, output)) RestoreOutput(output);
  Application->MessageBox(kRestored);
}
