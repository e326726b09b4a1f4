// A fresh main window and about box per test, shown headless, with every
// dialog, message box and shell call answered by the desktop double.
// Controls are reached by their names and clicked where a user would click
// them: through the window, at their place.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <stdexcept>
#include <string>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "controls/Cylinder.h"
#include "controls/orvexpack.h"
#include "matching/Match.h"
#include "optimizer/HTMLCompressor.h"
#include "platform/qt/Application.h"
#include "platform/qt/StdCtrls.h"
#include "tests/support/DesktopDouble.h"
#include "tests/support/Files.h"

// The component called `name` among those `root` owns, or those they own in
// turn (a menu owns its items), as the kind the test expects: the names are
// the ones the window's layout gives its controls. A missing name or
// another kind fails the test at once.
template <class T = TControl>
T* Named(const TComponent* root, const std::string& name) {
  TComponent* found = root->FindComponent(name);
  for (int i = 0; !found && i < root->ComponentCount(); ++i) {
    const TComponent* owned = root->Components(i);
    if (owned->ComponentCount() > 0) found = owned->FindComponent(name);
  }
  T* named = dynamic_cast<T*>(found);
  if (!named) {
    ADD_FAILURE() << root->Name() << " has no " << name << " of the kind asked for";
    throw std::runtime_error("no control " + name);
  }
  return named;
}

// What a file holds; "" when there is none.
inline std::string ReadBytes(const std::string& path) {
  return testsupport::TryReadFile(path).value_or("");
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  testsupport::WriteFile(path, bytes);
}

inline bool Exists(const std::string& path) {
  return QFileInfo::exists(QString::fromStdString(path));
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Form1 = form1 = new TForm1(nullptr);
    Form2 = form2 = new TForm2(nullptr);
    Application->SetMainForm(form1);
    form1->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1->Widget()));
  }

  void TearDown() override {
    delete form2;
    delete form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Application->SetMainForm(nullptr);
  }

  std::string Path(const std::string& name) const {
    return QDir(dir_.path()).filePath(QString::fromStdString(name)).toStdString();
  }
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = Path(name);
    WriteBytes(path, bytes);
    return path;
  }

  // A control or component of the main window (or of `form`) by its name.
  template <class T = TControl>
  T* Find(const std::string& name, TForm* form = nullptr) {
    return Named<T>(form ? form : form1, name);
  }
  // The centre of a control in its window's coordinates.
  static QPoint Centre(TControl* c) {
    QPoint p(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2);
    for (TWinControl* up = c->Parent(); up && up->Parent(); up = up->Parent())
      p += QPoint(up->Left(), up->Top());
    return p;
  }
  static QWindow* Window(TForm* form) { return form->Widget()->windowHandle(); }

  void ClickAt(TForm* form, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Window(form), button, {}, at);
  }
  void Click(const std::string& name, Qt::MouseButton button = Qt::LeftButton) {
    ClickAt(form1, Centre(Find(name)), button);
  }
  void Press(const std::string& name, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(Window(form1), button, {}, Centre(Find(name)));
  }
  void Release(const std::string& name, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(Window(form1), button, {}, Centre(Find(name)));
  }
  void MoveTo(TForm* form, QPoint at) { QTest::mouseMove(Window(form), at); }

  // Types into an edit the way a user does.
  void Type(TEdit* edit, const std::string& text) {
    edit->LineEdit()->clear();
    QTest::keyClicks(edit->LineEdit(), QString::fromStdString(text));
  }

  // Page 1 to page 3 with a chosen input, ticking nothing differently.
  void BrowseAndNext(const std::string& input) {
    desktop_.NextFile(input);
    Click("OrvexButton3");
    Click("OrvexButton2");
    Click("OrvexButton6");
  }
  // A whole run from page 1: browse, next, next, optional output, optimize.
  void Run(const std::string& input, const std::string& output = "") {
    BrowseAndNext(input);
    if (!output.empty()) Type(Find<TEdit>("Edit2"), output);
    Click("OrvexButton10");
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& r : desktop_.Requests(TDesktopRequest::Message)) texts.push_back(r.text);
    return texts;
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& r : desktop_.Requests(TDesktopRequest::Error)) texts.push_back(r.text);
    return texts;
  }

  QTemporaryDir dir_;
  TDesktopDouble desktop_;
  TForm1* form1 = nullptr;
  TForm2* form2 = nullptr;
};
