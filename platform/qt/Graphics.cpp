#include "platform/qt/Graphics.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <stdexcept>

#include "platform/qt/GdiImage.h"

namespace {

QRgb ToQRgb(TColor c) {
  const TColor rgb = c < 0 ? ColorToRGB(c) : (c & 0xFFFFFF);
  return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont CanvasFont(const TFont& font) {
  QFont f = ToQFont(font);
  // Drawn pixels are exact colours: pictures are compared pixel by pixel.
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// Sets the pixels of a list of spans (x from..to exclusive per row), in the
// canvas's logical coordinates (each covering its device pixels) or in
// device pixels of the context; clipped; reports what was written.
class PixelWriter {
 public:
  explicit PixelWriter(HDC dc) : dc_(dc), t_(GdiTargetOf(dc)) {}
  bool Valid() const { return t_.image != nullptr; }
  double Ratio() const { return t_.ratio; }
  // Device column or row of a logical coordinate of the canvas.
  int DeviceX(int x) const { return GdiToDevice(x + t_.origin.x(), t_.ratio); }
  int DeviceY(int y) const { return GdiToDevice(y + t_.origin.y(), t_.ratio); }
  void Span(int y, int x0, int x1, QRgb color) {
    const int a = DeviceX(x0), b = DeviceX(x1);
    for (int iy = DeviceY(y), end = DeviceY(y + 1); iy < end; ++iy) DeviceSpan(iy, a, b, color);
  }
  void DeviceSpan(int iy, int x0, int x1, QRgb color) {
    if (!t_.image) return;
    if (iy < t_.clip.top() || iy > t_.clip.bottom()) return;
    const int a = std::max(x0, t_.clip.left());
    const int b = std::min(x1, t_.clip.right() + 1);
    if (a >= b) return;
    auto* line = reinterpret_cast<QRgb*>(t_.image->scanLine(iy));
    for (int x = a; x < b; ++x) line[x] = color;
    written_ = written_.united(QRect(a, iy, b - a, 1));
  }
  ~PixelWriter() { GdiNotifyWritten(dc_, written_); }

 private:
  HDC dc_;
  GdiWindowTarget t_;
  QRect written_;
};

}  // namespace

TCanvas::TCanvas(HDC dc) : dc_(dc) {}
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& r) {
  if (brush_.Style() == bsClear || r.IsEmpty()) return;
  Changing();
  PixelWriter w(dc_);
  const QRgb c = ToQRgb(brush_.Color());
  for (int y = r.Top; y < r.Bottom; ++y) w.Span(y, r.Left, r.Right, c);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  Changing();
  PixelWriter w(dc_);
  if (brush_.Style() != bsClear) {
    const QRgb c = ToQRgb(brush_.Color());
    for (int y = y1; y < y2; ++y) w.Span(y, x1, x2, c);
  }
  if (pen_.Style() != psClear) {
    const QRgb c = ToQRgb(pen_.Color());
    const int pw = pen_.Width();
    for (int i = 0; i < pw; ++i) {
      w.Span(y1 + i, x1, x2, c);
      w.Span(y2 - 1 - i, x1, x2, c);
    }
    for (int y = y1; y < y2; ++y) {
      w.Span(y, x1, std::min(x1 + pw, x2), c);
      w.Span(y, std::max(x2 - pw, x1), x2, c);
    }
  }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 - x1 <= 0 || y2 - y1 <= 0) return;
  Changing();
  // Worked out on device pixels, so the curve is as fine as the screen.
  PixelWriter pw(dc_);
  const int left = pw.DeviceX(x1), top = pw.DeviceY(y1);
  const int w = pw.DeviceX(x2) - left, h = pw.DeviceY(y2) - top;
  if (w <= 0 || h <= 0) return;
  // Row spans of the inscribed ellipse: a pixel belongs to it when its
  // centre lies inside. inside(x, y) on box-relative pixel coordinates.
  const double a = w / 2.0, b = h / 2.0;
  std::vector<std::pair<int, int>> spans(h, {0, 0});  // [from, to) per row
  for (int y = 0; y < h; ++y) {
    const double dy = (y + 0.5 - b) / b;
    const double q = 1.0 - dy * dy;
    if (q < 0) continue;
    const double half = a * std::sqrt(q);
    const int from = static_cast<int>(std::ceil(a - half - 0.5));
    const int to = static_cast<int>(std::floor(a + half - 0.5)) + 1;
    if (to > from) spans[y] = {std::max(from, 0), std::min(to, w)};
  }
  auto inside = [&](int x, int y) {
    return y >= 0 && y < h && x >= spans[y].first && x < spans[y].second;
  };
  const bool pen = pen_.Style() != psClear;
  const bool brush = brush_.Style() != bsClear;
  const QRgb penColor = ToQRgb(pen_.Color()), brushColor = ToQRgb(brush_.Color());
  const int rim = std::max(1, static_cast<int>(std::lround(pen_.Width() * pw.Ratio())));
  for (int y = 0; y < h; ++y) {
    for (int x = spans[y].first; x < spans[y].second; ++x) {
      // On the rim when some pixel within the pen width (4-neighbourhood
      // steps) lies outside.
      bool onRim = false;
      if (pen) {
        for (int d = 1; d <= rim && !onRim; ++d)
          onRim = !inside(x - d, y) || !inside(x + d, y) || !inside(x, y - d) || !inside(x, y + d);
      }
      if (onRim)
        pw.DeviceSpan(top + y, left + x, left + x + 1, penColor);
      else if (brush)
        pw.DeviceSpan(top + y, left + x, left + x + 1, brushColor);
    }
  }
}

void TCanvas::LineTo(int x, int y) {
  Changing();
  if (pen_.Style() != psClear) {
    PixelWriter w(dc_);
    const QRgb c = ToQRgb(pen_.Color());
    // On device pixels, one logical pixel thick.
    const int thick = std::max(1, static_cast<int>(std::lround(w.Ratio())));
    int x0 = w.DeviceX(penPos_.X), y0 = w.DeviceY(penPos_.Y);
    const int xe = w.DeviceX(x), ye = w.DeviceY(y);
    const int dx = std::abs(xe - x0), sx = x0 < xe ? 1 : -1;
    const int dy = -std::abs(ye - y0), sy = y0 < ye ? 1 : -1;
    int err = dx + dy;
    while (x0 != xe || y0 != ye) {  // the end point is left out
      // Thick across the line's run, so its ends stay where they are.
      if (dx >= -dy)
        for (int t = 0; t < thick; ++t) w.DeviceSpan(y0 + t, x0, x0 + 1, c);
      else
        w.DeviceSpan(y0, x0, x0 + thick, c);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  penPos_ = {x, y};
}

int TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(CanvasFont(font_)).horizontalAdvance(QString::fromLatin1(text));
}

int TCanvas::TextHeight(const std::string&) const {
  return QFontMetrics(CanvasFont(font_)).height();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  GdiWindowTarget t = GdiTargetOf(dc_);
  const QString s = QString::fromLatin1(text);  // bytes, shown as Latin-1
  const QFont f = CanvasFont(font_);
  const QFontMetrics fm(f);
  if (t.image) {
    // The image carries its ratio: the painter works in logical pixels and
    // renders the glyphs at the device resolution.
    t.image->setDevicePixelRatio(t.ratio);
    QPainter p(t.image);
    p.setClipRect(QRectF(t.clip.x() / t.ratio, t.clip.y() / t.ratio, t.clip.width() / t.ratio,
                         t.clip.height() / t.ratio));
    p.translate(t.origin);
    p.setFont(f);
    p.setPen(QColor(ToQRgb(font_.Color())));
    p.drawText(QPoint(x, y + fm.ascent()), s);
    p.end();
    const QRect logical(x + t.origin.x(), y + t.origin.y(), fm.horizontalAdvance(s) + 2,
                        fm.height());
    GdiNotifyWritten(dc_, GdiToDevice(logical, t.ratio).intersected(t.clip));
  }
  penPos_ = {x + fm.horizontalAdvance(s), y};
}

namespace {

// A picture finer than the canvas (a 2x picture on a 1.5x screen) is
// copied through a smoothly scaled version at the canvas's density; raster
// operations other than a plain copy, and monochrome pictures, go the exact
// way.
bool NeedsSmoothCopy(HDC dst, const TBitmap& bitmap, TCopyMode mode) {
  return mode == cmSrcCopy && !bitmap.Monochrome() &&
         bitmap.PixelRatio() > GetDevicePixelRatio(dst) + 1e-9;
}

QSize DeviceSizeOf(int width, int height, double ratio) {
  return QSize(std::max(1, static_cast<int>(std::ceil(width * ratio - 1e-9))),
               std::max(1, static_cast<int>(std::ceil(height * ratio - 1e-9))));
}

std::unique_ptr<TBitmap> SmoothCopy(const TBitmap& bitmap, double ratio, int width, int height) {
  QImage source = bitmap.ToImage();
  QImage scaled = source.scaled(DeviceSizeOf(width, height, ratio), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  auto copy = std::make_unique<TBitmap>(scaled);
  return copy;
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  Changing();
  if (NeedsSmoothCopy(dc_, bitmap, copyMode_)) {
    const auto copy = SmoothCopy(bitmap, GetDevicePixelRatio(dc_), bitmap.Width(), bitmap.Height());
    BitBlt(dc_, x, y, bitmap.Width(), bitmap.Height(), copy->Canvas()->Handle(), 0, 0, copyMode_);
    return;
  }
  BitBlt(dc_, x, y, bitmap.Width(), bitmap.Height(), bitmap.Canvas()->Handle(), 0, 0, copyMode_);
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& bitmap) {
  if (bitmap.Empty()) return;
  Changing();
  if (NeedsSmoothCopy(dc_, bitmap, copyMode_) && r.Width() > 0 && r.Height() > 0) {
    const auto copy = SmoothCopy(bitmap, GetDevicePixelRatio(dc_), r.Width(), r.Height());
    StretchBlt(dc_, r.Left, r.Top, r.Width(), r.Height(), copy->Canvas()->Handle(), 0, 0, r.Width(),
               r.Height(), copyMode_);
    return;
  }
  StretchBlt(dc_, r.Left, r.Top, r.Width(), r.Height(), bitmap.Canvas()->Handle(), 0, 0,
             bitmap.Width(), bitmap.Height(), copyMode_);
}

TColor TCanvas::Pixels(int x, int y) const {
  return GetPixel(dc_, x, y);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  SetPixel(dc_, x, y, color);
}

// --- TBitmap ---

TBitmap::TBitmap() : bitmap_(CreateBitmap(0, 0, 1, 32, nullptr)), dc_(CreateCompatibleDC(nullptr)) {
  // Selected for the bitmap's whole life: deleting the context lets go of
  // it before the bitmap is deleted.
  SelectObject(dc_.Get(), bitmap_.Get());
  canvas_ = std::make_unique<TCanvas>(dc_.Get());
  canvas_->SetOnChanging([this] { Changed(); });
}

TBitmap::TBitmap(int width, int height) : TBitmap() {
  SetSize(width, height);
}

TBitmap::TBitmap(int width, int height, double ratio) : TBitmap() {
  SetGdiBitmapRatio(bitmap_.Get(), ratio);
  SetSize(width, height);
}

TBitmap::TBitmap(const QImage& image) : TBitmap() {
  Assign(image);
}

TBitmap::TBitmap(const TBitmap& other) : TBitmap() {
  Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  Assign(other);
  return *this;
}

// The canvas goes first, then the context, then the bitmap (members end in
// reverse order).
TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
  return GdiBitmapSize(bitmap_.Get()).width();
}
int TBitmap::Height() const {
  return GdiBitmapSize(bitmap_.Get()).height();
}
void TBitmap::SetWidth(int width) {
  SetSize(width, Height());
}
void TBitmap::SetHeight(int height) {
  SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  ResizeGdiBitmap(bitmap_.Get(), width, height);
  Changed();
}

double TBitmap::PixelRatio() const {
  return GdiBitmapRatio(bitmap_.Get());
}

void TBitmap::SetPixelRatio(double ratio) {
  if (ratio == PixelRatio()) return;
  SetGdiBitmapRatio(bitmap_.Get(), ratio);
  Changed();
}

bool TBitmap::Monochrome() const {
  return GdiBitmapIsMonochrome(bitmap_.Get());
}

void TBitmap::SetMonochrome(bool monochrome) {
  if (monochrome == Monochrome()) return;
  SetGdiBitmapMonochrome(bitmap_.Get(), monochrome);
  Changed();
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  CopyGdiBitmap(bitmap_.Get(), other.bitmap_.Get());
  Changed();
}

void TBitmap::Assign(const QImage& image) {
  const bool mono =
      image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
  SetGdiBitmapImage(bitmap_.Get(), image);
  if (mono) SetGdiBitmapMonochrome(bitmap_.Get(), true);
  Changed();
}

void TBitmap::ScaleToRatio(double ratio, TColor key) {
  if (ratio <= 0 || ratio == PixelRatio()) return;
  if (Empty() || Monochrome()) {
    SetGdiBitmapRatio(bitmap_.Get(), ratio);
    Changed();
    return;
  }
  const QImage source = GdiBitmapImage(bitmap_.Get());
  const QSize size = DeviceSizeOf(Width(), Height(), ratio);
  QImage scaled;
  if (key == clNone) {
    scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    // The key colour takes no part in the blend: key pixels become fully
    // transparent, the picture is scaled with its coverage, and a new pixel
    // is the key where less than half of it is covered, otherwise the
    // blend of the covering colours.
    const QRgb k = ToQRgb(key) & 0xFFFFFF;
    QImage covered = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < covered.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(covered.scanLine(y));
      for (int x = 0; x < covered.width(); ++x)
        if ((line[x] & 0xFFFFFF) == k) line[x] = 0;
    }
    const QImage small = covered.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    scaled = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(small.constScanLine(y));
      auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        QRgb c = in[x] | 0xFF000000u;
        // A blend that happens to hit the key would turn into a hole.
        if ((c & 0xFFFFFF) == k) c ^= 1;
        out[x] = qAlpha(in[x]) >= 128 ? c : (0xFF000000u | k);
      }
    }
  }
  scaled.setDevicePixelRatio(ratio);
  SetGdiBitmapImage(bitmap_.Get(), scaled);
  Changed();
}

double TBitmap::ScreenPixelRatio() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qGuiApp->devicePixelRatio()
                                                                      : 1.0;
}

std::string TBitmap::PictureFor(const std::string& path, double ratio) {
  if (ratio <= 1) return path;
  // Qt's convention: "name@2x.png" beside "name.png" holds the same picture
  // at twice the density. Any ratio above 1 takes it; a fractional one is
  // scaled down smoothly where it is drawn.
  const size_t name = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const size_t dot = path.find('.', name);
  const std::string dense =
      dot == std::string::npos ? path + "@2x" : path.substr(0, dot) + "@2x" + path.substr(dot);
  return QFileInfo::exists(QString::fromStdString(dense)) ? dense : path;
}

void TBitmap::LoadFromFile(const std::string& path) {
  const std::string chosen = PictureFor(path, ScreenPixelRatio());
  QImageReader reader(QString::fromStdString(chosen));
  QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error("Cannot load picture " + path + ": " +
                             reader.errorString().toStdString());
  if (chosen != path) image.setDevicePixelRatio(2.0);
  Assign(image);
}

void TBitmap::LoadFromResource(const std::string& name) {
  LoadFromFile(name.rfind(":/", 0) == 0 ? name : ":/" + name);
}

bool TBitmap::SaveToFile(const std::string& path) const {
  return GdiBitmapImage(bitmap_.Get()).save(QString::fromStdString(path));
}

QImage TBitmap::ToImage() const {
  return GdiBitmapImage(bitmap_.Get()).copy();
}

void TBitmap::Changed() {
  if (onChange_) onChange_();
}
