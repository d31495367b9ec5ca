// The tests' one offscreen Qt application: made before the first test and
// ended after the last, before static destruction, with the program's
// toolkit translations registered as start-up registers them.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/backend/service/service_backend.h"
#include "app/i18n/toolkit_translator.h"
#include "app/ui/background_executor.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = new QApplication(argc_, argv_);
    quarnel::app::register_toolkit_translations();
  }
  void TearDown() override {
    // A background job a test left running, and the runtimes of the service
    // backends the tests closed, must end before the program's static data
    // goes (the program itself leaves with _Exit).
    quarnel::app::ui::background_executor()->waitForDone();
    quarnel::app::ServiceBackend::wait_for_retired_runtimes(std::chrono::seconds(30));
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  char name_[18] = "quarnel_app_tests";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
