// Test support: the outside readers that check what the exports write
// (Python's csv and json modules, openpyxl, xmllint, unzip, LibreOffice).
// Without one, a test skips with a message; on CI (env CI set) it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/program_run.h"

namespace quarnel::exporting::testing {

inline constexpr const char* kPython = "/usr/bin/python3";

inline bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

inline bool have_program(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a program and gives its output; fails the test when it exits non-zero.
inline std::string run_checked(const std::vector<std::string>& argv) {
  auto run = quarnel::testing::run_program(argv);
  EXPECT_TRUE(run.ok()) << argv[0] << ": " << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  EXPECT_EQ(run->exit_code, 0) << argv[0] << " said:\n" << run->output;
  return run->output;
}

// A Python script run on the given arguments.
inline std::string run_python(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{kPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_checked(argv);
}

}  // namespace quarnel::exporting::testing

// Skips (or, on CI, fails) the current test when `available` is false.
#define REQUIRE_ORACLE(available, what)                                           \
  do {                                                                            \
    if (!(available)) {                                                           \
      if (::quarnel::exporting::testing::on_ci()) FAIL() << what " is required on CI"; \
      GTEST_SKIP() << what " is not installed";                                   \
    }                                                                             \
  } while (0)
