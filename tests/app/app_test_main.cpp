// The windows need a running application object; tests run headless unless
// the caller picked a platform.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/Application.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A stuck modal loop fails the test instead of hanging the run.
  if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
    qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
  TApplication application(argc, argv);
  application.SetTitle("Marklean 1.1");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
