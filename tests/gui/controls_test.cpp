// Controls on a host window: the paint cycle and the retained surface, and
// the mouse routing (capture, clicks, double clicks, enter and leave).
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Controls.h"
#include "tests/gui/MouseDriver.h"

namespace {

// Reads the host's retained surface, not the screen, and rebuilds the colour from its red, green
// and blue parts so that alpha is left out.
TColor SurfacePixel(TWinControl& host, int x, int y) {
  const QRgb p = host.Surface().pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// A graphic control that paints a colour (optionally its left half only) and
// writes down what reaches it.
class Probe : public TGraphicControl {
 public:
  // Each handler appends "name:event" to the shared log. A press logs "down" or "rdown" plus "2"
  // when ssDouble is set, followed by control-relative coordinates.
  explicit Probe(TComponent* owner, std::vector<std::string>* log, std::string name)
      : TGraphicControl(owner), log_(log), name_(std::move(name)) {
    SetOnClick([this](TComponent*) { Log("click"); });
    SetOnDblClick([this](TComponent*) { Log("dblclick"); });
    SetOnMouseDown([this](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
      Log(std::string(b == mbLeft ? "down" : "rdown") + ((s & ssDouble) ? "2" : "") + "@" +
          std::to_string(x) + "," + std::to_string(y));
    });
    SetOnMouseUp([this](TComponent*, TMouseButton, TShiftState, int x, int y) {
      Log("up@" + std::to_string(x) + "," + std::to_string(y));
    });
  }
  // These fields are public so tests can steer painting (fill, leftHalfOnly) and read counters
  // (paints, enabledChanges); logMoves turns on move logging.
  TColor fill = clRed;
  bool leftHalfOnly = false;
  int paints = 0;
  int enabledChanges = 0;
  bool logMoves = false;

  // With leftHalfOnly the fill covers Width()/2 columns, for example columns 0..9 of a 20-wide
  // control, so the rest shows what lies beneath.
  void Paint() override {
    ++paints;
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(Rect(0, 0, leftHalfOnly ? Width() / 2 : Width(), Height()));
  }

 protected:
  // Each override logs and then calls the base handler, so the control's own enter, leave, enable
  // and move handling still runs.
  void CMMouseEnter(TMessage& m) override {
    Log("enter");
    TGraphicControl::CMMouseEnter(m);
  }
  void CMMouseLeave(TMessage& m) override {
    Log("leave");
    TGraphicControl::CMMouseLeave(m);
  }
  void CMEnabledChanged(TMessage& m) override {
    ++enabledChanges;
    TGraphicControl::CMEnabledChanged(m);
  }
  void WMMouseMove(TMessage& m) override {
    if (logMoves) {
      const TPoint p = LParamToPoint(m.LParam);
      Log("move@" + std::to_string(p.X) + "," + std::to_string(p.Y));
    }
    TGraphicControl::WMMouseMove(m);
  }

 private:
  // The log pointer may be null, as in the ownership and message tests; nothing is recorded then.
  void Log(const std::string& what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }
  std::vector<std::string>* log_;
  std::string name_;
};

using Log = std::vector<std::string>;

// The host is 100 x 60 and grey. Probe a covers x 10..29 and y 10..19 in red, and b covers x
// 50..69 and y 10..19 in blue. The constructor shows the host and flushes painting so every test
// starts from a painted surface.
class HostTest : public ::testing::Test {
 protected:
  HostTest() {
    host.SetName("Panel1");
    host.SetBounds(0, 0, 100, 60);
    host.SetColor(clGray);
    host.SetOnMouseDown([this](TComponent*, TMouseButton, TShiftState, int x, int y) {
      log.push_back("host:down@" + std::to_string(x) + "," + std::to_string(y));
    });
    a = new Probe(&host, &log, "a");
    a->SetBounds(10, 10, 20, 10);
    a->SetParent(&host);
    b = new Probe(&host, &log, "b");
    b->SetBounds(50, 10, 20, 10);
    b->fill = clBlue;
    b->SetParent(&host);
    host.Show();
    host.FlushPaint();
  }
  Log log;
  // host is declared before mouse because mouse's initializer calls host.Widget(), and members are
  // built in declaration order.
  TWinControl host{nullptr};
  Probe* a;
  Probe* b;
  MouseDriver mouse{host.Widget()};
};

// With a half-filled, a paints columns 10..19 only, so (25,12) must show the host's grey from the
// same paint cycle.
TEST_F(HostTest, PaintCycleDrawsTheColourThenTheGraphicChildren) {
  a->leftHalfOnly = true;
  host.Repaint();
  EXPECT_EQ(SurfacePixel(host, 5, 5), clGray);
  EXPECT_EQ(SurfacePixel(host, 12, 12), clRed);
  EXPECT_EQ(SurfacePixel(host, 25, 12), clGray) << "what the child leaves shows the parent";
  EXPECT_EQ(SurfacePixel(host, 55, 12), clBlue);
}

// Calling Paint directly draws straight onto the retained surface without clearing it first, so
// (25,12) keeps the red of the full-width paint from the fixture until Repaint runs a whole cycle.
TEST_F(HostTest, DirectPaintDrawsOverWhatTheScreenShowed) {
  EXPECT_EQ(SurfacePixel(host, 25, 12), clRed);
  a->fill = clLime;
  a->leftHalfOnly = true;
  a->Paint();
  EXPECT_EQ(SurfacePixel(host, 12, 12), clLime);
  EXPECT_EQ(SurfacePixel(host, 25, 12), clRed) << "kept from the earlier paint";
  host.Repaint();
  EXPECT_EQ(SurfacePixel(host, 25, 12), clGray) << "a paint cycle restores the background";
}

// The oversized FillRect is clipped to a's bounds, x 10..29 and y 10..19. (29,19) is the last
// pixel inside; (9,12), (30,12) and (29,20) lie just outside.
TEST_F(HostTest, ChildCanvasIsClippedToTheChild) {
  a->Canvas()->Brush()->SetColor(clYellow);
  a->Canvas()->FillRect(Rect(-5, -5, 100, 100));
  EXPECT_EQ(SurfacePixel(host, 9, 12), clGray);
  EXPECT_EQ(SurfacePixel(host, 30, 12), clGray);
  EXPECT_EQ(SurfacePixel(host, 29, 19), clYellow);
  EXPECT_EQ(SurfacePixel(host, 29, 20), clGray);
}

TEST_F(HostTest, GrabShowsTheSurface) {
  const QImage shot = host.Grab();
  // Grab gives the host's 100 x 60 picture, in which clGray reads as qRgb(128,128,128).
  ASSERT_EQ(shot.size(), QSize(100, 60));
  EXPECT_EQ(shot.pixel(12, 12), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(55, 12), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(1, 1), qRgb(128, 128, 128));
  EXPECT_EQ(host.Widget()->objectName(), "Panel1");
}

TEST_F(HostTest, ScreenShowsADirectPaintAndChildWindows) {
  a->fill = clLime;
  a->leftHalfOnly = true;
  a->Paint();
  // A windowed child at (80,40) of size 10 x 10 covers (85,45) and must appear in the grab.
  auto* panel = new TWinControl(&host);
  panel->SetBounds(80, 40, 10, 10);
  panel->SetColor(clYellow);
  panel->SetParent(&host);
  const QImage shot = host.Grab();
  EXPECT_EQ(shot.pixel(12, 12), qRgb(0, 255, 0));
  EXPECT_EQ(shot.pixel(25, 12), qRgb(255, 0, 0)) << "the earlier paint, not repainted";
  EXPECT_EQ(shot.pixel(85, 45), qRgb(255, 255, 0)) << "a child window";
}

TEST_F(HostTest, HiddenChildIsNeitherPaintedNorHit) {
  a->Hide();
  host.FlushPaint();
  EXPECT_EQ(SurfacePixel(host, 12, 12), clGray);
  // With a hidden, the press reaches the host and is logged in host coordinates.
  mouse.Click(12, 12);
  EXPECT_EQ(log, (Log{"host:down@12,12"}));
}

TEST_F(HostTest, ControlsAreListedInControlOrder) {
  ASSERT_EQ(host.ControlCount(), 2);
  EXPECT_EQ(host.Controls(0), a);
  EXPECT_EQ(host.Controls(1), b);
  // BringToFront moves a to the end of the control list. Deleting b takes it out of the list.
  host.BringToFront(a);
  EXPECT_EQ(host.Controls(1), a);
  delete b;
  EXPECT_EQ(host.ControlCount(), 1);
}

// The move produces the enter. Host point (15,15) becomes (5,5) relative to a at (10,10). The
// expected order puts click before up.
TEST_F(HostTest, ClickInsideRaisesClickBeforeMouseUp) {
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:click", "a:up@5,5"}));
}

// a keeps the capture, so its release is reported at (55-10, 15-10) = (45,5). b logs no moves
// while a holds the capture, and it gets its enter only after the release.
TEST_F(HostTest, ReleaseOutsideRaisesNoClickAndTheCaptureKeepsTheMessages) {
  b->logMoves = true;
  mouse.Move(15, 15);
  mouse.Press(15, 15);
  mouse.Move(55, 15);  // over b, but a holds the capture
  mouse.Release(55, 15);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:leave", "a:up@45,5", "b:enter"}));
}

// The capture holder gets a leave at (40,40) and an enter back at (16,16). Releasing inside it
// still counts as a click, with up at (6,6).
TEST_F(HostTest, CaptureHolderGetsLeaveAndEnterAgain) {
  mouse.Move(15, 15);
  mouse.Press(15, 15);
  mouse.Move(40, 40);
  mouse.Move(16, 16);
  mouse.Release(16, 16);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:leave", "a:enter", "a:click", "a:up@6,6"}));
}

// Tick moves the clock by 10 ms, inside the double-click time. The second press therefore logs
// dblclick followed by down2, and it raises no second click.
TEST_F(HostTest, SecondPressWithinTheDoubleClickTimeIsADoubleClick) {
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  mouse.Tick();
  mouse.Click(15, 15);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:click", "a:up@5,5", "a:dblclick", "a:down2@5,5",
                      "a:up@5,5"}));
}

// Pause pushes the clock beyond the double-click interval, so only Qt's own double-click event can
// make this a double click.
TEST_F(HostTest, QtDoubleClickEventIsADoubleClick) {
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  mouse.Pause();  // the timing alone would not make a double click
  mouse.QtDoubleClick(15, 15);
  mouse.Release(15, 15);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:click", "a:up@5,5", "a:dblclick", "a:down2@5,5",
                      "a:up@5,5"}));
}

// QtDoubleClickOfLastPress steps the clock back one, so the event carries the press's own
// timestamp. The press was already handled as the double click, and the log is cleared before the
// event so it shows that nothing more is added.
TEST_F(HostTest, PressAndItsOwnQtDoubleClickEventCountOnce) {
  // Qt sends a press and then a double-click event for the same press.
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  mouse.Tick();
  mouse.Press(15, 15);
  log.clear();
  mouse.QtDoubleClickOfLastPress(15, 15);
  EXPECT_TRUE(log.empty());
}

// Pause puts more than the double-click interval between the clicks, so the second press logs a
// plain down and a second click.
TEST_F(HostTest, SlowSecondPressIsAnotherClick) {
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  mouse.Pause();
  mouse.Click(15, 15);
  EXPECT_EQ(log, (Log{"a:enter", "a:down@5,5", "a:click", "a:up@5,5", "a:down@5,5", "a:click",
                      "a:up@5,5"}));
}

// A disabled child still tracks enter and leave, but the press goes to the host in host
// coordinates (15,15).
TEST_F(HostTest, DisabledChildGetsEnterAndLeaveButNoPresses) {
  a->SetEnabled(false);
  mouse.Move(15, 15);
  mouse.Click(15, 15);
  mouse.Move(40, 40);
  EXPECT_EQ(log, (Log{"a:enter", "host:down@15,15", "a:leave"}));
}

TEST_F(HostTest, LeavingTheHostLeavesTheChild) {
  mouse.Move(15, 15);
  mouse.Leave();
  EXPECT_EQ(log, (Log{"a:enter", "a:leave"}));
}

// SetEnabled(true) on an enabled control sends nothing. Then false, false and true give two real
// changes, so the count is 2.
TEST_F(HostTest, EnabledChangeIsAMessageOnlyWhenTheValueChanges) {
  a->SetEnabled(true);
  EXPECT_EQ(a->enabledChanges, 0);
  a->SetEnabled(false);
  a->SetEnabled(false);
  a->SetEnabled(true);
  EXPECT_EQ(a->enabledChanges, 2);
}

// Help events in host coordinates pick the graphic child under the point. The hint text must come
// back unchanged, inner spaces included.
TEST_F(HostTest, HintOfTheGraphicChildUnderThePointerShows) {
  a->SetHint("Minimize");
  a->SetShowHint(true);
  b->SetHint("Close    Alt+F4");
  b->SetShowHint(true);
  QHelpEvent onA(QEvent::ToolTip, QPoint(15, 15), host.Widget()->mapToGlobal(QPoint(15, 15)));
  QApplication::sendEvent(host.Widget(), &onA);
  EXPECT_EQ(QToolTip::text(), "Minimize");
  QHelpEvent onB(QEvent::ToolTip, QPoint(55, 15), host.Widget()->mapToGlobal(QPoint(55, 15)));
  QApplication::sendEvent(host.Widget(), &onB);
  EXPECT_EQ(QToolTip::text(), "Close    Alt+F4");
}

TEST_F(HostTest, ReleaseTakenBySomeoneElseDoesNotLeaveTheCaptureBehind) {
  // A popup menu opened on a press takes the release; the next move comes
  // with no button held.
  mouse.Move(15, 15);
  // The right press gives a the capture. The move that follows arrives with no button held, as it
  // would after a popup took the release.
  mouse.Press(15, 15, Qt::RightButton);
  QMouseEvent move(QEvent::MouseMove, QPointF(55, 15), host.Widget()->mapToGlobal(QPointF(55, 15)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(host.Widget(), &move);
  log.clear();
  // The fresh driver starts with no buttons held. The expected log shows b receiving the press, so
  // a no longer holds the capture.
  MouseDriver fresh(host.Widget());
  fresh.Click(55, 15);
  EXPECT_EQ(log, (Log{"b:down@5,5", "b:click", "b:up@5,5"}));
}

TEST_F(HostTest, RightButtonRaisesMouseDownButNoClick) {
  mouse.Move(15, 15);
  mouse.Press(15, 15, Qt::RightButton);
  mouse.Release(15, 15, Qt::RightButton);
  EXPECT_EQ(log, (Log{"a:enter", "a:rdown@5,5", "a:up@5,5"}));
}

// A window that answers the hit test with "caption", as a borderless form
// that moves by its surface does.
class CaptionHost : public TWinControl {
 public:
  CaptionHost() : TWinControl(nullptr) {}
  // The base handler answers first. Only an HTCLIENT answer is turned into HTCAPTION, and every
  // other answer is left as it is.
  void WndProc(TMessage& m) override {
    TWinControl::WndProc(m);
    if (m.Msg == WM_NCHITTEST && m.Result == HTCLIENT) m.Result = HTCAPTION;
  }
  // The non-client hooks only record their calls, so a test can see the tracking sequence.
  void NonClientMouseDown(intptr_t hit, TMouseButton, TPoint) override {
    calls.push_back("ncdown" + std::to_string(hit));
  }
  void NonClientMouseMove(intptr_t, TPoint) override { calls.push_back("ncmove"); }
  void NonClientMouseUp(intptr_t, TMouseButton, TPoint) override { calls.push_back("ncup"); }
  std::vector<std::string> calls;
};

TEST(HitTestTest, CaptionAnswerTurnsPressesIntoNonClientTracking) {
  CaptionHost form;
  form.SetBounds(0, 0, 100, 60);
  Log log;
  auto* image = new Probe(&form, &log, "image");
  image->SetBounds(0, 0, 100, 20);
  image->SetParent(&form);
  auto* panel = new TWinControl(&form);
  panel->SetBounds(0, 30, 50, 30);
  panel->SetParent(&form);
  panel->SetOnMouseDown([&](TComponent*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("panel:down@" + std::to_string(x) + "," + std::to_string(y));
  });
  form.Show();
  MouseDriver onForm(form.Widget());
  // The press lands on the Probe, a graphic control on the form's own surface. The form's caption
  // answer turns it into non-client tracking, and the hit value recorded is that caption answer.
  onForm.Press(10, 10);  // on a picture lying on the form's own surface
  onForm.Move(20, 12);
  onForm.Release(20, 12);
  EXPECT_EQ(form.calls, (std::vector<std::string>{"ncdown2", "ncmove", "ncup"}));
  MouseDriver onPanel(panel->Widget());
  // onForm's presses were stamped from 1000000 and onPanel starts from the same clock value, so
  // Pause keeps this press from lying within the double-click time of the form's press.
  onPanel.Pause();
  onPanel.Click(5, 5);  // a child window answers its own hit test
  EXPECT_EQ(log, (Log{"panel:down@5,5"}));
}

TEST(HitTestTest, TrackingWhoseReleaseWentElsewhereEndsAtTheNextMove) {
  CaptionHost form;
  form.SetBounds(0, 0, 100, 60);
  form.Show();
  MouseDriver mouse(form.Widget());
  // The move comes with no button held. Tracking ends with ncup straight away and no ncmove is
  // recorded.
  mouse.Press(10, 10);
  // The window manager took over the move and kept the release.
  QMouseEvent move(QEvent::MouseMove, QPointF(12, 12), form.Widget()->mapToGlobal(QPointF(12, 12)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(form.Widget(), &move);
  EXPECT_EQ(form.calls, (std::vector<std::string>{"ncdown2", "ncup"}));
}

// The children are owned by owner but parented to parent. Deleting the parent must clear their
// Parent() pointers, and an orphaned graphic control's Paint must do nothing.
TEST(OwnershipTest, ParentDeletedBeforeItsChildrenLeavesThemUsable) {
  TComponent owner(nullptr);
  auto* parent = new TWinControl(nullptr);
  auto* child = new Probe(&owner, nullptr, "c");
  auto* windowed = new TWinControl(&owner);
  child->SetParent(parent);
  windowed->SetParent(parent);
  delete parent;
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(windowed->Parent(), nullptr);
  child->Paint();  // draws nothing, does not crash
}

TEST(MessageTest, MouseEnterIsPassedToTheParentNamingTheChild) {
  class Recorder : public TWinControl {
   public:
    Recorder() : TWinControl(nullptr) {}
    intptr_t entered = 0;

   protected:
    // Keeps the LParam of the enter message, which the test expects to be the child's address.
    void CMMouseEnter(TMessage& m) override { entered = m.LParam; }
  } parent;
  Probe child(nullptr, nullptr, "c");
  child.SetParent(&parent);
  // Performing CM_MOUSEENTER on the child must reach the parent's handler with the child as
  // LParam.
  child.Perform(CM_MOUSEENTER);
  EXPECT_EQ(parent.entered, reinterpret_cast<intptr_t>(&child));
  // Detaches the child from the parent before the two locals are destroyed.
  child.SetParent(nullptr);
}

}  // namespace

namespace {

// --- the keyboard: a windowless tab stop's stand-in ---------------------------

TEST_F(HostTest, AWindowlessTabStopGetsAStandInThatFollowsItAndPressesIt) {
  // A graphic control gets no key widget until it becomes a tab stop.
  EXPECT_EQ(a->KeyWidget(), nullptr);
  a->SetTabStop(true);
  b->SetTabStop(true);
  // A QPointer becomes null when its widget is destroyed, which the final check relies on.
  QPointer<QWidget> standIn = a->KeyWidget();
  ASSERT_NE(standIn, nullptr);
  EXPECT_EQ(standIn->parentWidget(), host.Widget());
  EXPECT_EQ(standIn->geometry(), QRect(10, 10, 20, 10));
  EXPECT_EQ(standIn->focusPolicy(), Qt::TabFocus);
  // The mouse goes through it to the host, which clicks the control.
  EXPECT_EQ(host.Widget()->childAt(15, 15), nullptr);
  a->SetBounds(12, 14, 20, 10);
  EXPECT_EQ(standIn->geometry(), QRect(12, 14, 20, 10));
  a->Hide();
  EXPECT_TRUE(standIn->isHidden());
  a->Show();
  a->SetEnabled(false);
  EXPECT_FALSE(standIn->isEnabled());
  a->SetEnabled(true);

  // Tab moves between the stand-ins in the order they were made; the
  // focused control repaints and reads as focused.
  host.Widget()->activateWindow();
  // Key events need the window to be active; without this the focus checks could fail.
  ASSERT_TRUE(QTest::qWaitForWindowActive(host.Widget()));
  a->SetFocus();
  EXPECT_TRUE(a->Focused());
  const int paints = a->paints;
  QTest::keyClick(standIn, Qt::Key_Tab);
  EXPECT_TRUE(b->Focused());
  host.FlushPaint();
  EXPECT_GT(a->paints, paints);

  struct Row {
    const char* what;
    std::function<void(QWidget*)> keys;
    int clicks;
  };
  const Row rows[] = {
      {"Space, pressed and released", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, 1},
      {"Space only pressed", [](QWidget* w) { QTest::keyPress(w, Qt::Key_Space); }, 0},
      {"Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 1},
      {"Enter on the keypad",
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
      {"Ctrl+Return", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier); },
       0},
      {"a letter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }, 0},
  };
  for (const Row& row : rows) {
    log.clear();
    b->SetFocus();  // a held Space ends with the focus
    a->SetFocus();
    row.keys(standIn);
    EXPECT_EQ(std::count(log.begin(), log.end(), "a:click"), row.clicks) << row.what;
  }
  // A disabled control is not pressed; a control that goes takes its stand-in.
  log.clear();
  a->SetEnabled(false);
  // KeyPress on a disabled control must log nothing.
  a->KeyPress();
  EXPECT_TRUE(log.empty());
  delete a;
  EXPECT_TRUE(standIn.isNull());
}

}  // namespace
