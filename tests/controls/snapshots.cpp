// Writes PNG pictures of the gauge and the image button so a person can
// look at them:
//   gauge-<scheme>-<percent>.png   the 60 x 180 gauge at 0, 37, 50, 100 %
//   gauge-main-<percent>.png       the main window's 25 x 81 gauge
//   gauges.png                     all of them on one sheet
//   button-<look>.png              a 55 x 20 button in each look (4x enlarged)
// Usage: controls_snapshots [output folder]   (default: ./snapshots)
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "controls/Cylinder.h"
#include "controls/orvexpack.h"

namespace {

const char* kSchemeNames[] = {"purpleblue", "acid", "lightgreen", "lightblue", "testtube"};
const int kPercents[] = {0, 37, 50, 100};

bool Save(const QImage& image, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

// A command picture like the wizard's: a rounded face with a caption on a
// navy key background.
TBitmap ButtonPicture(TColor face, TColor text, int shift) {
  TBitmap b(55, 20);
  TCanvas& c = *b.Canvas();
  c.Brush()->SetColor(clNavy);
  c.FillRect(Rect(0, 0, 55, 20));
  c.Pen()->SetColor(clBlack);
  c.Brush()->SetColor(face);
  c.Rectangle(1 + shift, 1 + shift, 53 + shift, 19);
  c.Font()->SetColor(text);
  c.TextOut(14 + shift, 3 + shift, "Next");
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("snapshots"));
  if (!dir.mkpath(".")) {
    std::fprintf(stderr, "cannot create %s\n", dir.path().toLocal8Bit().constData());
    return 1;
  }
  bool ok = true;

  // Gauges.
  TWinControl host(nullptr);
  host.SetBounds(0, 0, 60, 180);
  host.SetColor(clGray);
  QImage sheet(5 + 4 * 65, 5 + 6 * 185, QImage::Format_RGB32);
  sheet.fill(qRgb(128, 128, 128));
  QPainter sheetPainter(&sheet);
  for (int scheme = rcPurpleBlue; scheme <= rcTestTube; ++scheme) {
    for (int i = 0; i < 4; ++i) {
      TCylinder gauge(nullptr);
      gauge.SetParent(&host);
      gauge.SetColorScheme(static_cast<TRBColorScheme>(scheme));
      gauge.SetProgress(kPercents[i]);
      host.Repaint();
      const QImage shot = host.Surface().copy(0, 0, 60, 180);
      ok &= Save(shot, dir, QString("gauge-%1-%2.png").arg(kSchemeNames[scheme]).arg(kPercents[i]));
      sheetPainter.drawImage(5 + i * 65, 5 + scheme * 185, shot);
      gauge.SetParent(nullptr);
    }
  }
  for (int i = 0; i < 4; ++i) {
    TCylinder gauge(nullptr);
    gauge.SetBounds(0, 0, 25, 81);
    gauge.SetParent(&host);
    gauge.SetColorScheme(rcLightGreen);
    TFont white;
    white.SetColor(clWhite);
    gauge.SetFont(white);
    gauge.SetProgress(kPercents[i]);
    host.Repaint();
    const QImage shot = host.Surface().copy(0, 0, 25, 81);
    ok &= Save(shot, dir, QString("gauge-main-%1.png").arg(kPercents[i]));
    sheetPainter.drawImage(5 + i * 65, 5 + 5 * 185, shot);
    gauge.SetParent(nullptr);
  }
  sheetPainter.end();
  ok &= Save(sheet, dir, "gauges.png");

  // Buttons, transparent with key navy as the wizard has them, on silver.
  TWinControl panel(nullptr);
  panel.SetBounds(0, 0, 65, 30);
  panel.SetColor(clSilver);
  TOrvexButton button(nullptr);
  button.SetBounds(5, 5, 55, 20);
  button.SetParent(&panel);
  button.SetTransparent(true);
  button.SetTransparentColor(clNavy);
  button.SetUpImage(ButtonPicture(RGB(230, 230, 230), clBlack, 0));
  button.SetDownImage(ButtonPicture(RGB(180, 180, 200), clBlack, 1));
  button.SetMouseOverImage(ButtonPicture(RGB(255, 255, 220), clBlue, 0));
  button.SetDisabledImage(ButtonPicture(RGB(210, 210, 210), clGray, 0));
  struct Look {
    const char* name;
    TOrvexLook look;
    bool enabled;
  } looks[] = {{"up", lkUp, true},
               {"down", lkDown, true},
               {"mouseover", lkMouseOver, true},
               {"disabled", lkUp, false}};
  for (const Look& l : looks) {
    button.SetEnabled(l.enabled);
    button.SetLook(l.look);
    panel.Repaint();
    const QImage shot = panel.Surface().copy();
    ok &= Save(shot.scaled(shot.size() * 4), dir, QString("button-%1.png").arg(l.name));
  }
  button.SetParent(nullptr);
  std::printf("wrote pictures to %s\n", QDir(dir).absolutePath().toLocal8Bit().constData());
  return ok ? 0 : 1;
}
