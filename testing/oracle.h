// The outside programs, modules and data files that tests compare our results
// against (oracles), and the real servers they run on loopback.
// scripts/install-deps installs every one of them, so under CI (env CI set
// and not empty) a missing oracle fails the test with the command that
// installs it; elsewhere the test is skipped with that message. A server
// whose program is installed but does not come up always fails, with its
// output: a broken set-up must never look like a missing program.
//
//   QUARNEL_NEEDS_ORACLE(program_available("xxhsum"), "xxhsum", apt_install("xxhash"));
//   auto server = start_lighttpd({.docroot = site.path()});
//   QUARNEL_NEEDS_SERVER(server, "lighttpd", "lighttpd");
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/program_run.h"

namespace quarnel::testing {

// Debian's interpreter, which sees the python3-* packages (another python3
// may come first on PATH).
inline constexpr const char* kDebianPython = "/usr/bin/python3";

// Whether env CI is set and not empty.
bool running_under_ci();

// `program` on PATH or in the sbin folders (as find_program looks).
bool program_available(const std::string& program);
// Whether Debian's python3 imports every one of `modules`.
bool python_modules_available(const std::vector<std::string>& modules);

// The folder npm installs global modules into: <prefix>/lib/node_modules
// beside the node on PATH, as scripts/install-deps looks (Debian's folder
// when there is no node). Node scripts that use such a module want it as
// NODE_PATH.
std::filesystem::path npm_global_modules();
// Whether `module` is installed there.
bool npm_module_available(std::string_view module);

// "apt-get install -y <packages>"
std::string apt_install(std::string_view packages);
// "npm install -g <package>"
std::string npm_install(std::string_view package);

// "<what> is not installed; install it with '<install>' (scripts/install-deps
// installs every oracle)", and under CI a note that it is required there.
std::string missing_oracle_message(std::string_view what, std::string_view install);

// Runs an oracle (argv[0] a path or a name on PATH) and gives its output;
// a run that cannot start (output "") or exits non-zero fails the test.
inline std::string oracle_output(const std::vector<std::string>& argv) {
  auto run = run_program(argv);
  EXPECT_TRUE(run.ok()) << argv[0] << ": " << (run.ok() ? "" : run.error());
  if (!run.ok()) return {};
  EXPECT_EQ(run->exit_code, 0) << argv[0] << " said:\n" << run->output;
  return run->output;
}

// The output of `script` run by Debian's python3 on `args`, as oracle_output.
inline std::string python_oracle_output(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{kDebianPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return oracle_output(argv);
}

}  // namespace quarnel::testing

// In a test body (or a void helper it calls): skips the test, or fails it
// under CI, when `available` is false.
#define QUARNEL_NEEDS_ORACLE(available, what, install)                                    \
  do {                                                                                    \
    if (!(available)) {                                                                   \
      const std::string quarnel_oracle_message_ =                                        \
          ::quarnel::testing::missing_oracle_message((what), (install));                 \
      if (::quarnel::testing::running_under_ci()) FAIL() << quarnel_oracle_message_;     \
      GTEST_SKIP() << quarnel_oracle_message_;                                           \
    }                                                                                     \
  } while (false)

// After `auto started = start_xxx(...)` (an ExternalServer::Started or any
// result whose error is its reason): a server whose program is not installed
// is a missing oracle; one that is installed and did not come up fails the
// test with the reason, which holds its output.
#define QUARNEL_NEEDS_SERVER(started, program, package)                                   \
  do {                                                                                    \
    if (!(started)) {                                                                     \
      QUARNEL_NEEDS_ORACLE(::quarnel::testing::program_available(program), (program),    \
                           ::quarnel::testing::apt_install(package));                    \
      FAIL() << (program) << " is installed but did not start: " << (started).error();   \
    }                                                                                     \
  } while (false)
