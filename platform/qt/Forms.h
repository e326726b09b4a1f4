// Forms: borderless top-level windows.
//
// What the rest of the program may rely on:
// - A TForm is a TWinControl whose widget is a frameless top-level window;
//   Left/Top are its place on the screen and its client size is its whole
//   size (there is no frame).
// - Position poScreenCenter centres the form the first time it is shown;
//   later showings keep its place.
// - A form has the size it is given: the window manager is told that it
//   cannot resize or maximize it (its minimum and maximum size are that
//   size).
// - FormStyle may change while the form shows: the stay-on-top hint changes
//   on the window the desktop already has (no new window, no flicker).
// - Every way of closing (Close(), the desktop's close request, Alt+F4)
//   first asks CloseQuery(), which asks OnCloseQuery; only a Yes hides the
//   form, ends ShowModal and, for the application's main form, the program.
//   Alt+F4 is the form's own key too, so it closes without a window manager.
// - Keys that the focused control leaves alone (Enter in an edit, Escape,
//   any key when nothing has the focus) reach OnKeyDown; a handler that
//   sets the key to 0 has used it.
// - With an OnDropFile handler the form takes one dropped local file (a
//   file:// URL becomes a plain path); the handler is asked while the file
//   is dragged over (drop false) and when it is dropped (drop true).
//   Anything else, or a file the handler declines, is refused: the pointer
//   shows that it cannot be dropped.
// - A press on the form's own surface asks WndProc for WM_NCHITTEST; an
//   answer of HTCAPTION moves the window: by the window manager where it
//   offers that (QWindow::startSystemMove), otherwise the window follows
//   the mouse itself until the button comes up.
#pragma once

#include <QtCore/qnamespace.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/Controls.h"

class QEventLoop;
class QIcon;

enum TPosition { poDesigned, poScreenCenter };
enum TFormStyle { fsNormal, fsStayOnTop };

using TCloseQueryEvent = std::function<void(TComponent* sender, bool& canClose)>;
// Virtual key codes of the keys forms are told about; letters and digits
// are their upper-case characters.
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_F4 = 0x73;
using TKeyEvent = std::function<void(TComponent* sender, uint16_t& key, TShiftState shift)>;
using TDropFileEvent = std::function<bool(TComponent* sender, const std::string& path, bool drop)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The window text (shown by the desktop, not drawn by the form).
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int v) { SetWidth(v); }
  void SetClientHeight(int v) { SetHeight(v); }

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  // Moves the centred place of poScreenCenter by this much (another copy of
  // the program already shows its window in the centre).
  void SetCentreOffset(int dx, int dy) { centreOffset_ = {dx, dy}; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);

  void SetIcon(const QIcon& icon);

  // Whether the window shows on the desktop (not merely marked visible).
  bool Showing() const;
  void SetVisible(bool visible) override;
  int ShowModal();
  bool Modal() const { return modalLoop_ != nullptr; }
  int ModalResult() const { return modalResult_; }
  // A result other than mrNone closes a modal form.
  void SetModalResult(int result);

  // Asks CloseQuery, then hides the form (see above).
  void Close();
  virtual bool CloseQuery();
  void SetOnCloseQuery(TCloseQueryEvent handler) { onCloseQuery_ = std::move(handler); }
  // Raised after the form has closed (the application ends on its main
  // form's).
  void SetOnClosed(std::function<void()> handler) { onClosed_ = std::move(handler); }
  void SetOnKeyDown(TKeyEvent handler) { onKeyDown_ = std::move(handler); }
  void SetOnDropFile(TDropFileEvent handler);

  // What a press at this client point asks: the answer of the windowed
  // control under it (the form's own WndProc on its own surface).
  intptr_t HitTestAt(int x, int y);
  // Whether the form is following the mouse after a press on its caption.
  bool Dragging() const { return dragging_; }

  void NonClientMouseDown(intptr_t hitTest, TMouseButton button, TPoint screen) override;
  void NonClientMouseMove(intptr_t hitTest, TPoint screen) override;
  void NonClientMouseUp(intptr_t hitTest, TMouseButton button, TPoint screen) override;

 protected:
  void BoundsChanged(const TRect& old) override;

 private:
  class Filter;
  friend class Filter;
  bool CloseRequested();                                        // the close event: may it go ahead?
  bool KeyPressed(int qtKey, Qt::KeyboardModifiers modifiers);  // true: used
  void Closed();
  void WindowMoved();

  Filter* filter_;
  std::string caption_;
  TPosition position_ = poDesigned;
  TPoint centreOffset_ = {0, 0};
  TFormStyle formStyle_ = fsNormal;
  bool shownOnce_ = false;
  bool closing_ = false;
  int modalResult_ = 0;
  QEventLoop* modalLoop_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool dragging_ = false;
  TPoint dragOffset_;
  TCloseQueryEvent onCloseQuery_;
  std::function<void()> onClosed_;
  TKeyEvent onKeyDown_;
  TDropFileEvent onDropFile_;
};
