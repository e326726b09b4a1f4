/*
 * Implements the standard controls on Qt: a panel that paints its own bevel, a windowless image,
 * and labels, line edits and check boxes that wrap real Qt widgets. Each wrapper keeps font,
 * colour and caption on the control side and pushes them into the widget's font and palette from
 * its setters and from the font's change callback. Texts cross between std::string and QString in
 * the local 8-bit encoding. Auto-sized labels recompute their size in one SetBounds override,
 * which every size-changing setter reaches through FitToText.
 */
#include "platform/qt/StdCtrls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

QColor ToQColor(TColor color) {
  // ColorToRGB first, so that system colours also end up as plain RGB.
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QString FromBytes(const std::string& s) {
  // The explicit size keeps embedded zero bytes that a terminator-based conversion would cut off.
  return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

// The text colour goes into the role the widget draws text with: WindowText for labels and check
// boxes, Text for line edits.
void ApplyFontTo(QWidget* w, const TFont& font, QPalette::ColorRole role) {
  w->setFont(ToQFont(font));
  QPalette palette = w->palette();
  palette.setColor(role, ToQColor(font.Color()));
  w->setPalette(palette);
}

// A label keeps the mouse when it has handlers of its own; otherwise the
// events go on to the parent, whose surface the label is part of.
class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(TLabel* owner) : owner_(owner) {}

 protected:
  // A label that is a tab stop (a link, a control on a title strip) marks
  // the keyboard's focus with a dotted line around it.
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    // The dotted focus marker is drawn only while the label has focus, on top of the normal label
    // painting.
    if (!hasFocus()) return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    // A cosmetic pen stays one device pixel wide at any scale.
    pen.setCosmetic(true);
    painter.setPen(pen);
    // drawRect covers width+1 by height+1 pixels, so shrinking by one keeps the right and bottom
    // edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override { Decide(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Decide(e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Decide(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Decide(e); }

 private:
  // An accepted event stays at the label; an ignored one is passed on by Qt to the parent widget.
  void Decide(QMouseEvent* e) { e->setAccepted(owner_->HasMouseHandlers()); }
  TLabel* owner_;
};

}  // namespace

// --- TPanel ------------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  // An unchanged bevel causes no repaint.
  if (bevel == bevelOuter_) return;
  bevelOuter_ = bevel;
  Invalidate();
}

void TPanel::PaintWindow(TCanvas& canvas) {
  if (bevelOuter_ == bvNone) return;
  // Lowered puts the shadow top-left; raised swaps the colours. For w=10, h=5 the strips are row
  // 0, column 0, row 4 and column 9, each one pixel wide, with the corners overlapping.
  const TColor topLeft = bevelOuter_ == bvLowered ? clBtnShadow : clBtnHighlight;
  const TColor bottomRight = bevelOuter_ == bvLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width(), h = Height();
  canvas.Brush()->SetColor(topLeft);
  canvas.FillRect({0, 0, w, 1});
  canvas.FillRect({0, 0, 1, h});
  canvas.Brush()->SetColor(bottomRight);
  canvas.FillRect({0, h - 1, w, h});
  canvas.FillRect({w - 1, 0, w, h});
}

// --- TImage ------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  // Edits made through Picture() resize and repaint like LoadPicture does.
  picture_.SetOnChange([this] { PictureChanged(); });
}

void TImage::LoadPicture(const std::string& resource) {
  picture_.LoadFromResource(resource);
  PictureChanged();
}

void TImage::PictureChanged() {
  // An empty picture leaves the control at its current size.
  if (autoSize_ && !picture_.Empty()) SetBounds(Left(), Top(), picture_.Width(), picture_.Height());
  Invalidate();
}

void TImage::Paint() {
  if (!picture_.Empty()) Canvas()->Draw(0, 0, picture_);
}

// --- TLabel ------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TWinControl(owner, new LabelWidget(this)) {
  QLabel* label = Label();
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Zero margin, indent and contents margins make the size hint the text alone, drawn from the
  // top-left corner.
  label->setMargin(0);
  label->setIndent(0);
  label->setContentsMargins(0, 0, 0, 0);
  font_.SetOnChange([this] { ApplyLook(); });
  ApplyLook();
}

QLabel* TLabel::Label() const {
  return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  // The text is set before FitToText, because the size hint depends on it.
  Label()->setText(FromBytes(caption_));
  FitToText();
}

void TLabel::SetTransparent(bool v) {
  transparent_ = v;
  ApplyLook();
}

void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  Label()->setWordWrap(v);
  FitToText();
}

void TLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  // taLeftJustify, and any other value, maps to left.
  const Qt::Alignment horizontal = v == taCenter         ? Qt::AlignHCenter
                                   : v == taRightJustify ? Qt::AlignRight
                                                         : Qt::AlignLeft;
  Label()->setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  FitToText();
}

void TLabel::SetColor(TColor color) {
  // The base is updated first so that ApplyLook reads the new Color().
  TWinControl::SetColor(color);
  ApplyLook();
}

void TLabel::ApplyLook() {
  QLabel* label = Label();
  ApplyFontTo(label, font_, QPalette::WindowText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  label->setPalette(palette);
  // A transparent label fills nothing, so the parent shows through; an opaque one fills with
  // Color.
  label->setAutoFillBackground(!transparent_);
  // A new font changes the text size, so auto size is recomputed.
  FitToText();
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  // With AutoSize the requested size is overridden. Wrapped labels keep the given width and take
  // the height that width needs. Otherwise both come from the size hint, so a 200-wide request for
  // a short caption shrinks to the text.
  if (autoSize_) {
    QLabel* label = Label();
    if (wordWrap_) {
      height = label->heightForWidth(width);
    } else {
      const QSize hint = label->sizeHint();
      width = hint.width();
      height = hint.height();
    }
  }
  TWinControl::SetBounds(left, top, width, height);
}

void TLabel::FitToText() {
  // This re-applies the current bounds through the override so the auto-size rule runs again.
  if (autoSize_) SetBounds(Left(), Top(), Width(), Height());
}

bool TLabel::HasMouseHandlers() const {
  // Any one of these handlers makes the label take the mouse itself.
  return OnClick() || OnDblClick() || OnMouseDown() || OnMouseUp() || OnMouseMove();
}

void TLabel::WndProc(TMessage& message) {
  // A label without handlers is part of its parent's surface: the parent
  // answers the hit test there (and, for a form, may start a move).
  if (message.Msg == WM_NCHITTEST && !HasMouseHandlers() && Parent()) {
    // The parent answers with the same parameters, and its answer becomes the label's.
    message.Result = Parent()->Perform(WM_NCHITTEST, message.WParam, message.LParam);
    return;
  }
  TWinControl::WndProc(message);
}

// --- TEdit -------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit) {
  font_.SetOnChange([this] { ApplyFont(); });
  ApplyFont();
}

QLineEdit* TEdit::LineEdit() const {
  return static_cast<QLineEdit*>(Widget());
}

std::string TEdit::Text() const {
  return LineEdit()->text().toLocal8Bit().toStdString();
}

void TEdit::SetText(const std::string& text) {
  LineEdit()->setText(FromBytes(text));
}

void TEdit::SetBorderless(bool borderless) {
  LineEdit()->setFrame(!borderless);
  // The text margins are cleared in both states.
  LineEdit()->setTextMargins(0, 0, 0, 0);
}

void TEdit::ApplyFont() {
  ApplyFontTo(LineEdit(), font_, QPalette::Text);
}

// --- TCheckBox ---------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new QCheckBox) {
  font_.SetOnChange([this] { ApplyFont(); });
  ApplyFont();
}

QCheckBox* TCheckBox::CheckBox() const {
  return static_cast<QCheckBox*>(Widget());
}

bool TCheckBox::Checked() const {
  return CheckBox()->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
  CheckBox()->setChecked(checked);
}

void TCheckBox::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  // '&' would become a mnemonic; captions are shown as written.
  CheckBox()->setText(FromBytes(caption_).replace('&', "&&"));
}

void TCheckBox::SetColor(TColor color) {
  TWinControl::SetColor(color);
  // The palette is rebuilt because its Window role comes from Color().
  ApplyFont();
}

void TCheckBox::ApplyFont() {
  QCheckBox* box = CheckBox();
  ApplyFontTo(box, font_, QPalette::WindowText);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  // The caption colour goes into ButtonText as well as WindowText, so the font colour applies
  // whichever role the style draws with.
  palette.setColor(QPalette::ButtonText, ToQColor(font_.Color()));
  box->setPalette(palette);
  // Transparent: the parent's colour shows behind the caption.
  box->setAutoFillBackground(false);
}
