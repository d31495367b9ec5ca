// Test-only: external programs the analysis tests compare against. Under CI
// (the CI environment variable set) a missing oracle fails the test with the
// command that installs it; elsewhere the test is skipped with that message.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/external_server.h"
#include "testing/program_run.h"

namespace quarnel::analysis::testing {

inline bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

// Debian's interpreter, which sees the python3-* packages (another python3
// may come first on PATH).
inline constexpr const char* kPython = "/usr/bin/python3";

// Whether `python3 -c "import <module>"` works.
inline bool python_module_available(const std::string& module) {
  auto run = quarnel::testing::run_program({kPython, "-c", "import " + module});
  return run.ok() && run->exit_code == 0;
}

inline bool program_available(const std::string& program) {
  return quarnel::testing::find_program(program).has_value();
}

}  // namespace quarnel::analysis::testing

// Skips (or, under CI, fails) the current test when `available` is false.
#define QUARNEL_REQUIRE_ORACLE(available, what, package)                                   \
  do {                                                                                     \
    if (!(available)) {                                                                    \
      const std::string message_ = std::string(what) +                                     \
                                   " is not installed; install it with 'apt-get install " \
                                   "-y " + (package) + "' (or scripts/install-deps)";      \
      if (::quarnel::analysis::testing::running_under_ci()) FAIL() << message_;            \
      GTEST_SKIP() << message_;                                                            \
    }                                                                                      \
  } while (false)
