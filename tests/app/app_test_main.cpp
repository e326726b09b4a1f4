// The windows need a running application object; tests run headless unless
// the caller picked a platform.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include "platform/qt/Application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A stuck modal loop fails the test instead of hanging the run.
  if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
    qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
  // A runtime folder of our own: the windows note there which copy of the
  // program they are, and copies run by other tests or by hand must not
  // move ours off the centre.
  QTemporaryDir runtime;
  if (runtime.isValid()) {
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  }
  TApplication application(argc, argv);
  application.SetTitle("Marklean 1.1");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
