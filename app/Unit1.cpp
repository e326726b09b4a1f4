// The main window itself: what it is made of, its frame and title strip,
// moving it, closing it, and the about link. The wizard's pages are in
// Unit1Wizard.cpp, the backup copy and Restore in Unit1Restore.cpp.
#include "app/Unit1.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QLineEdit>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app/Layout.h"
#include "app/Unit2.h"
#include "matching/Match.h"
#include "optimizer/HTMLCompressor.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Menus.h"
#include "platform/qt/StdCtrls.h"

using namespace marklean;

TForm1* Form1 = nullptr;

namespace {

const char kQuitQuestion[] = "Are you sure you want to quit Marklean";
const char kOpenTitle[] = "Choose the web document you would like to optimize";
const char kOpenFilter[] =
    "Web Documents|*.htm;*.html;*.asp;*.cfm;*.cfml;*.dbm;*.css;*.php;*.php3;*.pht;*.phtml;"
    "*.shtm;*.shtml;*.cfml;*.dbm;*.asa;*.js;*.vb;*.vbs;*.bas;*.cgi;*.pl;*.txt;*.sql;*.vtm;"
    "*.vtml;*.wml;";
const char kSaveTitle[] = "Save you web document as a different file";

// The first free place among the program's running copies, held until the
// lock is dropped (or the copy ends: a lock whose program is gone is
// stale). -1 when there is nowhere to keep the locks.
int TakePlace(std::unique_ptr<QLockFile>& lock) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return -1;
  for (int place = 0; place < 10; ++place) {
    auto candidate =
        std::make_unique<QLockFile>(folder + QString("/marklean-window-%1.lock").arg(place));
    candidate->setStaleLockTime(0);
    if (candidate->tryLock(0)) {
      lock = std::move(candidate);
      return place;
    }
  }
  return -1;
}

TMouseEvent Press(TImage* picture, bool show) {
  return [picture, show](TComponent*, TMouseButton, TShiftState, int, int) {
    picture->SetVisible(show);
  };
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

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  SetName("Form1");
  Widget()->setObjectName("Form1");
  SetCaption("Marklean 1.1c");
  SetBounds(0, 0, 393, 190);
  SetPosition(poScreenCenter);
  // Two copies must not open exactly on top of each other.
  if (const int place = TakePlace(placeLock_); place > 0) SetCentreOffset(24 * place, 24 * place);
  SetColor(clSilver);
  QIcon icon;
  icon.addFile(":/pictures/marklean-16.png", QSize(16, 16));
  icon.addFile(":/pictures/marklean-32.png", QSize(32, 32));
  SetIcon(icon);
  SetOnCloseQuery([this](TComponent*, bool& canClose) {
    canClose = false;
    if (busy_) {
      closeAskedWhileBusy_ = true;
      return;
    }
    Guarded([&] { ConfirmQuit(canClose); });
  });

  compressor_ = new THTMLCompressor(this);
  compressor_->SetName("HTML");
  compressor_->SetBlockquoteToUl(false);
  outputMatcher_ = new TMatch(this);
  outputMatcher_->SetName("Match");
  // Linux file names differ by letter case: "page.htm" is not in
  // "PAGE.HTM.bak".
  outputMatcher_->SetCaseSensitive(true);
  outputMatcher_->SetSourceIsFile(false);
  backupCopy_ = new TMemo(this);
  backupCopy_->SetName("Memo1");
  openDialog_ = new TOpenDialog(this);
  openDialog_->SetName("OpenDialog1");
  openDialog_->SetTitle(kOpenTitle);
  openDialog_->SetFilter(kOpenFilter);
  openDialog_->SetOptions(ofHideReadOnly | ofEnableSizing);
  saveDialog_ = new TSaveDialog(this);
  saveDialog_->SetName("SaveDialog1");
  saveDialog_->SetTitle(kSaveTitle);
  saveDialog_->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofEnableSizing);

  BuildFrame();
  BuildTitleControls();
  // The pages lie on top of each other, page 1 topmost; all start visible.
  BuildInputPage();
  BuildOptionsPage();
  BuildOutputPage();
  BuildResultPage();
  outputPage_->Widget()->raise();
  optionsPage_->Widget()->raise();
  inputPage_->Widget()->raise();
  pageWatch_ = new PageWatch(this);
  for (TPanel* page : {inputPage_, optionsPage_, outputPage_, resultPage_})
    page->Widget()->installEventFilter(pageWatch_);
  PageShown();

  SetOnKeyDown([this](TComponent*, uint16_t& key, TShiftState shift) {
    Guarded([&] { PressButtonForKey(key, shift); });
  });
  // Files dropped on the window go to its path fields, never into the
  // edits as the text of a URL.
  inputPath_->LineEdit()->setAcceptDrops(false);
  outputPath_->LineEdit()->setAcceptDrops(false);
  SetOnDropFile([this](TComponent*, const std::string& path, bool drop) {
    bool taken = false;
    Guarded([&] { taken = TakeDroppedFile(path, drop); });
    return taken;
  });
}

TForm1::~TForm1() {
  // The pages go with the window; they must not report back meanwhile.
  delete pageWatch_;
  pageWatch_ = nullptr;
}

void TForm1::BuildFrame() {
  PlacePicture(this, "Image1", this, 0, 0, "titlestrip-main.jpg");
  PlacePicture(this, "Image2", this, 0, 22, "border-left.png");
  PlacePicture(this, "Image3", this, 388, 22, "border-right.png");
  PlacePicture(this, "Image4", this, 4, 185, "border-bottom.png");
  TLabel* heading = Place<TLabel>(this, "Label3", this, 122, 4, 164, 17);
  heading->SetAutoSize(false);
  heading->SetBounds(122, 4, 164, 17);
  heading->SetAlignment(taCenter);
  SetFont(heading->Font(), "MS Sans Serif", 11, clWhite, fsBold);
  heading->SetCaption("Marklean 1.1");
  TPanel* side = PlacePanel(this, "Panel2", this, 4, 22, 117, 163);
  PlacePicture(this, "Image7", side, 0, 0, "side.jpg");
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

  TPanel* systemIconPanel = PlacePanel(this, "Panel10", this, 2, 2, 17, 18);
  TImage* systemIcon = PlacePicture(this, "Image15", systemIconPanel, 0, 0, "system-icon.png");
  systemIcon->SetAccessibleName("Window menu");

  TPanel* onTopPanel = PlacePanel(this, "Panel3", this, 21, 2, 15, 18);
  PlacePicture(this, "Image12", onTopPanel, 0, 0, "ontop-normal.png");
  onTopActive_ = PlacePicture(this, "Image14", onTopPanel, 0, 0, "ontop-active.png");
  TImage* onTopPressed = PlacePicture(this, "Image13", onTopPanel, 0, 0, "ontop-pressed.png");
  onTopActive_->Hide();
  onTopPressed->Hide();
  TLabel* onTopControl = target("Label14", onTopPanel, "Toggle program ontop");

  TPanel* shrinkPanel = PlacePanel(this, "Panel11", this, 39, 2, 16, 17);
  PlacePicture(this, "Image16", shrinkPanel, 0, 0, "shrink-normal.png");
  TImage* shrinkPressed = PlacePicture(this, "Image17", shrinkPanel, 0, 0, "shrink-pressed.png");
  shrinkPressed->Hide();
  TLabel* shrinkControl = target("Label15", shrinkPanel, "Shrink/Enlarge window");

  TPanel* minimizePanel = PlacePanel(this, "Panel1", this, 342, 2, 18, 17);
  PlacePicture(this, "Image8", minimizePanel, 0, 0, "minimize-normal.png");
  TImage* minimizePressed =
      PlacePicture(this, "Image6", minimizePanel, 0, 0, "minimize-pressed.png");
  minimizePressed->Hide();
  TLabel* minimizeControl = target("Label2", minimizePanel, "Minimize");

  TPanel* separatorPanel = PlacePanel(this, "Panel9", this, 360, 2, 9, 17);
  PlacePicture(this, "Image10", separatorPanel, 0, 0, "separator.png");

  TPanel* closePanel = PlacePanel(this, "Panel7", this, 373, 2, 18, 18);
  PlacePicture(this, "Image9", closePanel, 0, 0, "close-normal.png");
  TImage* closePressed = PlacePicture(this, "Image5", closePanel, 0, 2, "close-pressed.png");
  closePressed->Hide();
  TLabel* closeControl = target("Label1", closePanel, "Close    Alt+F4");
  onTopControl->SetAccessibleName("Toggle program ontop");
  shrinkControl->SetAccessibleName("Shrink/Enlarge window");
  minimizeControl->SetAccessibleName("Minimize");
  closeControl->SetAccessibleName("Close");
  for (TLabel* control : {onTopControl, shrinkControl, minimizeControl, closeControl})
    control->SetTabStop(true);

  systemMenu_ = new TPopupMenu(this);
  systemMenu_->SetName("PopupMenu1");
  TMenuItem* minimizeItem = systemMenu_->Add("Minimize1", "Minimize");
  systemMenu_->Add("N1", "-");
  TMenuItem* closeItem = systemMenu_->Add("CloseALTF41", "Close     Alt+F4");
  closeItem->SetDefault(true);
  minimizeItem->SetOnClick([this] { Guarded([this] { MinimizeProgram(); }); });
  closeItem->SetOnClick([this] { Guarded([this] { RequestClose(); }); });

  systemIcon->SetOnMouseUp([this](TComponent*, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight) return;
    const QPoint at = QCursor::pos();
    systemMenu_->Popup(at.x(), at.y());
  });

  closeControl->SetOnClick(Handler(this, &TForm1::RequestClose));
  minimizeControl->SetOnClick(Handler(this, &TForm1::MinimizeProgram));
  onTopControl->SetOnClick(Handler(this, &TForm1::ToggleOnTop));
  shrinkControl->SetOnClick(Handler(this, &TForm1::ShrinkOrEnlarge));
  closeControl->SetOnMouseDown(Press(closePressed, true));
  closeControl->SetOnMouseUp(Press(closePressed, false));
  minimizeControl->SetOnMouseDown(Press(minimizePressed, true));
  minimizeControl->SetOnMouseUp(Press(minimizePressed, false));
  onTopControl->SetOnMouseDown(Press(onTopPressed, true));
  onTopControl->SetOnMouseUp(Press(onTopPressed, false));
  shrinkControl->SetOnMouseDown(Press(shrinkPressed, true));
  shrinkControl->SetOnMouseUp(Press(shrinkPressed, false));
}

void TForm1::WndProc(TMessage& message) {
  TForm::WndProc(message);
  // The window's own surface works as a caption bar: pressing there moves
  // the window. Panels and edits answer for themselves.
  if (message.Msg == WM_NCHITTEST && message.Result == HTCLIENT) message.Result = HTCAPTION;
}

void TForm1::ConfirmQuit(bool& canClose) {
  if (!Showing()) {
    canClose = true;
    return;
  }
  canClose = ConfirmYesNo(kQuitQuestion) == mrYes;
}

namespace {

// Eats the user's input while the window works: a disabled window drops
// most of it, but a form's own key handling (Enter, Escape) would still
// start a second run beside the first.
class DropInput : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Drop:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void TForm1::WhileBusy(const std::function<void()>& work) {
  // One piece of work at a time: a second would share the optimizer.
  if (busy_) throw std::logic_error("the window is busy");
  busy_ = true;
  QWidget* window = Widget();
  const QPointer<QWidget> focus = QApplication::focusWidget();
  // Disabled, the window drops mouse and key input instead of keeping it
  // for later; it still paints and answers the window manager.
  window->setEnabled(false);
  DropInput dropInput;
  qApp->installEventFilter(&dropInput);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::exception_ptr failed;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failed = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  qApp->removeEventFilter(&dropInput);
  QApplication::restoreOverrideCursor();
  window->setEnabled(true);
  busy_ = false;
  if (focus && focus->isEnabled() && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
  if (closeAskedWhileBusy_) {
    closeAskedWhileBusy_ = false;
    // Asked once the handler that did the work has shown its outcome.
    QMetaObject::invokeMethod(
        window, [this] { RequestClose(); }, Qt::QueuedConnection);
  }
  if (failed) std::rethrow_exception(failed);
}

void TForm1::RequestClose() {
  Close();
}

void TForm1::MinimizeProgram() {
  Application->Minimize();
}

void TForm1::ToggleOnTop() {
  if (onTopActive_->Visible())
    StopStayingOnTop();
  else
    StayOnTop();
}

void TForm1::StayOnTop() {
  onTopActive_->Show();
  SetFormStyle(fsStayOnTop);
}

void TForm1::StopStayingOnTop() {
  onTopActive_->Hide();
  SetFormStyle(fsNormal);
}

void TForm1::ShrinkOrEnlarge() {
  SetHeight(Height() == 190 ? 22 : 190);
}

void TForm1::ShowAboutText() {
  aboutText_->Show();
}
void TForm1::HideAboutText() {
  aboutText_->Hide();
}
void TForm1::ShowAboutBox() {
  Form2->ShowModal();
}
