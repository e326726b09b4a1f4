// Draws every picture the window uses, at the sizes the window places them,
// into the folder given on the command line (default: the current folder):
// once for ordinary screens ("side.jpg") and once at twice the density for
// high-density ones ("side@2x.jpg", Qt's convention), from the same drawing
// code in logical pixels.
//
//   QT_QPA_PLATFORM=offscreen build-dir/app/draw-pictures app/pictures
//
// One look throughout: classic silver surfaces with white and grey bevels,
// a dark blue accent, black glyphs. The command buttons are keyed on navy
// (#000080), so navy is never used for anything but their transparent
// background, and their outlines are drawn without antialiasing so that no
// half-navy pixel rims a button.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>

namespace {

const QColor kSilver(192, 192, 192);
const QColor kLight(223, 223, 223);
const QColor kWhite(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(64, 64, 64);
const QColor kNavyKey(0, 0, 128);
const QColor kAccentDark(10, 36, 106);
const QColor kAccentLight(58, 110, 165);
const QColor kGlyph(24, 24, 24);
const QColor kGreen(40, 150, 60);

QString outDir;
int failures = 0;
// Device pixels per logical pixel of the set being drawn: 1 or 2.
int density = 1;

void save(const QImage& image, QString name, int quality = -1) {
  if (density > 1) name.insert(name.indexOf('.'), QString("@%1x").arg(density));
  const QString path = outDir + "/" + name;
  if (!image.save(path, nullptr, quality)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    ++failures;
  }
}

// A picture of w x h logical pixels at the current density; painters on it
// work in logical pixels.
QImage canvas(int w, int h, const QColor& fill) {
  QImage image(w * density, h * density, QImage::Format_RGB32);
  image.setDevicePixelRatio(density);
  image.fill(fill);
  return image;
}

QFont arial(int pixels, bool bold) {
  QFont font("Arial");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// A one-pixel line along a row or a column, both ends included, as an
// aliased pen draws it on the 1x set; on a denser set it fills exactly the
// same logical pixels (a pen there would straddle the pixel edges).
void line(QPainter& p, int x1, int y1, int x2, int y2) {
  if (density == 1) {
    p.drawLine(x1, y1, x2, y2);
    return;
  }
  p.fillRect(
      QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
      p.pen().color());
}

// --- frame -----------------------------------------------------------------

// A raised silver strip with a rounded dark blue field between fieldLeft and
// fieldRight; the heading itself is a text control lying over it.
QImage titleStrip(int width, int fieldLeft, int fieldRight) {
  QImage image = canvas(width, 22, kSilver);
  QPainter p(&image);
  p.setPen(kLight);
  line(p, 0, 0, width - 1, 0);
  p.setPen(kWhite);
  line(p, 0, 1, width - 1, 1);
  p.setPen(kShadow);
  line(p, 0, 20, width - 1, 20);
  p.setPen(kDark);
  line(p, 0, 21, width - 1, 21);
  p.setPen(kLight);
  line(p, 0, 0, 0, 21);

  p.setRenderHint(QPainter::Antialiasing);
  const QRectF field(fieldLeft + 0.5, 2.5, fieldRight - fieldLeft - 1, 16);
  QLinearGradient face(field.topLeft(), field.bottomLeft());
  face.setColorAt(0, kAccentLight);
  face.setColorAt(0.55, kAccentDark);
  face.setColorAt(1, QColor(6, 24, 78));
  p.setBrush(face);
  p.setPen(QPen(QColor(4, 18, 60), 1));
  p.drawRoundedRect(field, 8, 8);
  // A soft sheen along the top half.
  QLinearGradient sheen(field.topLeft(), QPointF(field.left(), field.center().y()));
  sheen.setColorAt(0, QColor(255, 255, 255, 70));
  sheen.setColorAt(1, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(sheen);
  p.drawRoundedRect(field.adjusted(2, 1, -2, -8), 6, 6);
  return image;
}

// Left border: light outer edges, dark corner at the foot.
QImage leftBorder() {
  QImage image = canvas(4, 168, kSilver);
  QPainter p(&image);
  p.setPen(kLight);
  line(p, 0, 0, 0, 167);
  p.setPen(kWhite);
  line(p, 1, 0, 1, 166);
  p.setPen(kShadow);
  line(p, 1, 166, 3, 166);
  p.setPen(kDark);
  line(p, 0, 167, 3, 167);
  return image;
}

QImage rightBorder() {
  QImage image = canvas(5, 168, kSilver);
  QPainter p(&image);
  p.setPen(kShadow);
  line(p, 3, 0, 3, 166);
  line(p, 0, 166, 3, 166);
  p.setPen(kDark);
  line(p, 4, 0, 4, 167);
  line(p, 0, 167, 4, 167);
  return image;
}

QImage bottomBorder() {
  QImage image = canvas(384, 5, kSilver);
  QPainter p(&image);
  p.setPen(kShadow);
  line(p, 0, 3, 383, 3);
  p.setPen(kDark);
  line(p, 0, 4, 383, 4);
  return image;
}

// The program's emblem: a page of mark-up squeezed by a green clamp.
void drawEmblem(QPainter& p, const QRectF& box) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 32.0, box.height() / 32.0);

  QPainterPath page;
  page.moveTo(6, 2);
  page.lineTo(21, 2);
  page.lineTo(27, 8);
  page.lineTo(27, 30);
  page.lineTo(6, 30);
  page.closeSubpath();
  p.setPen(QPen(kDark, 1.4));
  p.setBrush(kWhite);
  p.drawPath(page);
  QPainterPath fold;
  fold.moveTo(21, 2);
  fold.lineTo(21, 8);
  fold.lineTo(27, 8);
  p.setBrush(kLight);
  p.drawPath(fold);

  // Lines of tags, each shorter than the last.
  p.setPen(Qt::NoPen);
  p.setBrush(kAccentLight);
  const double widths[] = {15, 12, 9, 6};
  for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(9, 11 + i * 4.5, widths[i], 2.6), 1.2, 1.2);

  // The clamp: two arrows pressing the page together from the sides.
  p.setBrush(kGreen);
  p.setPen(QPen(QColor(20, 90, 30), 0.8));
  QPolygonF left;
  left << QPointF(12, 17) << QPointF(6, 11) << QPointF(6, 15) << QPointF(0, 15) << QPointF(0, 19)
       << QPointF(6, 19) << QPointF(6, 23);
  p.drawPolygon(left);
  QPolygonF right;
  for (const QPointF& pt : left) right << QPointF(32 - pt.x(), pt.y());
  p.drawPolygon(right);
  p.restore();
}

QImage emblem(int size, const QColor& background, bool opaque) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(opaque ? background : QColor(0, 0, 0, 0));
  QPainter p(&image);
  drawEmblem(p, QRectF(0, 0, size, size));
  return image;
}

// Side picture: a dark blue panel with the emblem, the name and a column
// of shrinking bars.
QImage sidePicture() {
  QImage image = canvas(115, 166, kSilver);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, 166);
  back.setColorAt(0, kAccentLight);
  back.setColorAt(1, kAccentDark);
  p.fillRect(QRect(1, 1, 113, 160), back);
  p.setPen(kShadow);
  line(p, 0, 0, 113, 0);
  line(p, 0, 0, 0, 160);
  p.setPen(kWhite);
  line(p, 1, 161, 114, 161);
  line(p, 114, 1, 114, 161);

  // Rows of "mark-up" that grow shorter downwards.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 7; ++i) {
    const int width = 86 - i * 11;
    p.setBrush(QColor(255, 255, 255, 60 + i * 12));
    p.drawRoundedRect(QRectF(14, 72 + i * 9, width, 4), 2, 2);
  }
  drawEmblem(p, QRectF(33, 14, 48, 48));

  p.setPen(kWhite);
  p.setFont(arial(15, true));
  p.drawText(QRect(0, 136, 115, 20), Qt::AlignCenter, "Marklean");
  return image;
}

// --- title-strip controls ---------------------------------------------------

// A sunken square behind a pressed glyph, classic style.
void sunken(QPainter& p, int w, int h) {
  p.setPen(kShadow);
  line(p, 0, 0, w - 1, 0);
  line(p, 0, 0, 0, h - 1);
  p.setPen(kWhite);
  line(p, 1, h - 1, w - 1, h - 1);
  line(p, w - 1, 1, w - 1, h - 1);
}

void pinGlyph(QPainter& p, double dx, double dy, const QColor& color, bool pushed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(dx, dy);
  p.setPen(QPen(color, 1.2));
  p.setBrush(pushed ? color : kWhite);
  // Head, body and needle of a drawing pin seen from the side.
  p.drawRect(QRectF(3.5, 2.5, 6, 2));
  p.drawRect(QRectF(4.5, 4.5, 4, 5));
  p.drawLine(QPointF(2, 9.5), QPointF(11, 9.5));
  p.drawLine(QPointF(6.5, 9.5), QPointF(6.5, pushed ? 12 : 14));
  p.restore();
}

QImage ontop(int state) {  // 0 normal, 1 active, 2 pressed
  QImage image = canvas(15, 18, kSilver);
  QPainter p(&image);
  if (state == 2) {
    sunken(p, 15, 18);
    pinGlyph(p, 2, 2, kGlyph, false);
  } else if (state == 1) {
    p.fillRect(QRect(1, 1, 13, 16), QColor(210, 222, 240));
    p.setPen(kAccentDark);
    line(p, 0, 0, 14, 0);
    line(p, 0, 17, 14, 17);
    line(p, 0, 0, 0, 17);
    line(p, 14, 0, 14, 17);
    pinGlyph(p, 1, 2, kAccentDark, true);
  } else {
    pinGlyph(p, 1, 1, kGlyph, false);
  }
  return image;
}

QImage shrink(bool pressed) {
  QImage image = canvas(16, 17, kSilver);
  QPainter p(&image);
  const int o = pressed ? 1 : 0;
  if (pressed) sunken(p, 16, 17);
  p.setPen(Qt::NoPen);
  p.setBrush(kGlyph);
  // Two chevrons pointing at a bar: roll the window up to its title strip.
  p.drawRect(3 + o, 3 + o, 10, 2);
  QPolygon up1;
  up1 << QPoint(8 + o, 6 + o) << QPoint(13 + o, 11 + o) << QPoint(3 + o, 11 + o);
  p.drawPolygon(up1);
  p.setBrush(kSilver);
  QPolygon cut;
  cut << QPoint(8 + o, 9 + o) << QPoint(11 + o, 12 + o) << QPoint(5 + o, 12 + o);
  p.drawPolygon(cut);
  p.setBrush(kGlyph);
  p.drawRect(7 + o, 10 + o, 2, 4);
  return image;
}

QImage minimize(bool pressed) {
  QImage image = canvas(18, 17, kSilver);
  QPainter p(&image);
  const int o = pressed ? 1 : 0;
  if (pressed) sunken(p, 18, 17);
  p.fillRect(QRect(4 + o, 11 + o, 9, 3), kGlyph);
  return image;
}

QImage separator() {
  QImage image = canvas(9, 17, kSilver);
  QPainter p(&image);
  p.setPen(kShadow);
  line(p, 4, 2, 4, 15);
  p.setPen(kWhite);
  line(p, 5, 2, 5, 15);
  return image;
}

void crossGlyph(QPainter& p, double dx, double dy) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGlyph, 2.2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(dx + 4, dy + 4), QPointF(dx + 11, dy + 11));
  p.drawLine(QPointF(dx + 11, dy + 4), QPointF(dx + 4, dy + 11));
  p.restore();
}

// The normal close picture is 16 x 18; the pressed one is 16 x 16 and lies
// over its lower 16 rows, so the cross sits in those rows in both.
QImage closeNormal() {
  QImage image = canvas(16, 18, kSilver);
  QPainter p(&image);
  crossGlyph(p, 0, 2);
  return image;
}

QImage closePressed() {
  QImage image = canvas(16, 16, kSilver);
  QPainter p(&image);
  sunken(p, 16, 16);
  crossGlyph(p, 1, 1);
  return image;
}

QImage systemIcon() {
  QImage image = canvas(17, 18, kSilver);
  QPainter p(&image);
  drawEmblem(p, QRectF(0, 1, 16, 16));
  return image;
}

QImage aboutIcon() {
  QImage image = canvas(16, 16, kSilver);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kAccentDark, 1));
  p.setBrush(kAccentLight);
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(kWhite);
  p.drawEllipse(QRectF(6.6, 3, 2.8, 2.8));
  p.drawRoundedRect(QRectF(6.7, 6.8, 2.6, 6.4), 1, 1);
  return image;
}

// --- command buttons ---------------------------------------------------------

// One button face: a rounded silver key with a dark outline, on navy.
QImage button(const QString& word, int width, int height, bool down) {
  QImage image = canvas(width, height, kNavyKey);
  QPainter p(&image);
  const QRect face = down ? QRect(1, 1, 53, 19) : QRect(0, 0, 53, 20);

  // Outline and face without antialiasing: every pixel is either navy or
  // clearly part of the button.
  QPainterPath shape;
  // The pen's middle runs through the middle of the edge pixels (the aliased
  // 1x pen does that by itself).
  const double edge = density == 1 ? 0 : 0.5;
  shape.addRoundedRect(QRectF(face).adjusted(edge, edge, edge - 1, edge - 1), 4, 4);
  QLinearGradient fill(face.topLeft(), face.bottomLeft());
  fill.setColorAt(0, down ? QColor(168, 168, 168) : QColor(244, 244, 244));
  fill.setColorAt(1, down ? QColor(212, 212, 212) : QColor(176, 176, 176));
  p.setPen(QPen(kDark, 1));
  p.setBrush(fill);
  p.drawPath(shape);

  // Bevel inside the outline.
  p.setPen(down ? kShadow : kWhite);
  line(p, face.left() + 3, face.top() + 1, face.right() - 4, face.top() + 1);
  line(p, face.left() + 1, face.top() + 3, face.left() + 1, face.bottom() - 4);
  p.setPen(down ? QColor(232, 232, 232) : kShadow);
  line(p, face.left() + 3, face.bottom() - 2, face.right() - 4, face.bottom() - 2);
  line(p, face.right() - 2, face.top() + 3, face.right() - 2, face.bottom() - 4);

  // The word lies inside the face, so antialiased text only blends with it.
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(arial(10, true));
  p.setPen(QColor(16, 16, 16));
  QRect textBox = face.adjusted(2, 1, -2, -1);
  if (down) textBox.translate(0, 1);
  p.drawText(textBox, Qt::AlignCenter, word);
  return image;
}

struct ButtonWord {
  const char* file;
  const char* word;
  int downWidth;
  int downHeight;
};

const ButtonWord kButtons[] = {
    {"browse", "Browse", 54, 20},     {"close", "Close", 54, 20},
    {"next", "Next >", 54, 20},       {"back", "< Back", 54, 20},
    {"optimize", "Optimize", 55, 22}, {"newfile", "New File", 55, 22},
    {"restore", "Restore", 55, 22},
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(outDir);

  // The heading of the main window runs from 122 to 286, the about box's
  // from 81 to about 200; the blue field reaches a little beyond each.
  for (density = 1; density <= 2; ++density) {
    save(titleStrip(393, 112, 296), "titlestrip-main.jpg", 95);
    save(titleStrip(299, 72, 228), "titlestrip-about.jpg", 95);
    save(leftBorder(), "border-left.png");
    save(rightBorder(), "border-right.png");
    save(bottomBorder(), "border-bottom.png");
    save(sidePicture(), "side.jpg", 95);

    save(systemIcon(), "system-icon.png");
    save(ontop(0), "ontop-normal.png");
    save(ontop(1), "ontop-active.png");
    save(ontop(2), "ontop-pressed.png");
    save(shrink(false), "shrink-normal.png");
    save(shrink(true), "shrink-pressed.png");
    save(minimize(false), "minimize-normal.png");
    save(minimize(true), "minimize-pressed.png");
    save(separator(), "separator.png");
    save(closeNormal(), "close-normal.png");
    save(closePressed(), "close-pressed.png");
    save(aboutIcon(), "about-icon.png");

    for (const ButtonWord& b : kButtons) {
      save(button(b.word, 53, 20, false), QString("button-%1-up.png").arg(b.file));
      save(button(b.word, b.downWidth, b.downHeight, true),
           QString("button-%1-down.png").arg(b.file));
    }
  }

  // Icons come in sizes of their own; the desktop picks among them.
  density = 1;
  for (int size : {16, 32, 48, 128, 256})
    save(emblem(size, kSilver, false), QString("marklean-%1.png").arg(size));
  return failures == 0 ? 0 : 1;
}
