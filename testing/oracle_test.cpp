/*
 * Checks the oracle helpers and both macros against programs that exist and programs that do not.
 * EXPECT_FATAL_FAILURE and EXPECT_NONFATAL_FAILURE catch the failure that a statement raises and
 * look for a piece of text in it, so an expected failure does not fail the test around it.
 * Skipping or failing depends on the CI variable, so the tests that rely on it hold a CiVariable.
 */
#include "testing/oracle.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/external_server.h"
#include "testing/free_port.h"

namespace quarnel::testing {
namespace {

// CI set or unset for one scope, as it was afterwards.
class CiVariable {
 public:
  // Null unsets CI, while "" sets it to an empty value. The old value is copied first, because the
  // pointer from getenv may not survive setenv.
  explicit CiVariable(const char* value) {
    if (const char* old = std::getenv("CI")) before_ = old;
    if (value) {
      setenv("CI", value, 1);
    } else {
      unsetenv("CI");
    }
  }
  ~CiVariable() {
    if (before_) {
      setenv("CI", before_->c_str(), 1);
    } else {
      unsetenv("CI");
    }
  }

 private:
  std::optional<std::string> before_;
};

// The macros return from the function they stand in, which must therefore be void.
// EXPECT_FATAL_FAILURE also cannot use a test's local variables, hence free functions without
// arguments.
void needs_a_missing_oracle() {
  QUARNEL_NEEDS_ORACLE(program_available("quarnel-no-such-oracle"), "quarnel-no-such-oracle",
                       apt_install("quarnel-no-such-package"));
}

// A program that is installed but exits at once instead of serving.
void needs_a_server_that_exits() {
  auto started = ExternalServer::launch(std::make_unique<TempDir>(), {"/bin/false"}, free_port());
  QUARNEL_NEEDS_SERVER(started, "/bin/false", "coreutils");
}

// No such program can be found, so QUARNEL_NEEDS_SERVER leaves through its missing-oracle branch
// before its own FAIL.
void needs_a_missing_server() {
  auto started = ExternalServer::launch(std::make_unique<TempDir>(), {"/nonexistent/quarnel-server"},
                                        free_port());
  QUARNEL_NEEDS_SERVER(started, "/nonexistent/quarnel-server", "quarnel-server");
}

TEST(Oracle, CiIsSetWhenNotEmpty) {
  {
    CiVariable ci("1");
    EXPECT_TRUE(running_under_ci());
  }
  {
    CiVariable ci("");
    EXPECT_FALSE(running_under_ci());
  }
  // The two objects above live in blocks of their own, so each has restored CI before the next one
  // saves it.
  CiVariable ci(nullptr);
  EXPECT_FALSE(running_under_ci());
}

TEST(Oracle, MessageNamesTheInstallCommand) {
  // Without CI the message lacks its ending about CI, which matters as the whole text is compared.
  CiVariable ci(nullptr);
  EXPECT_EQ(missing_oracle_message("xxhsum", apt_install("xxhash")),
            "xxhsum is not installed; install it with 'apt-get install -y xxhash' "
            "(scripts/install-deps installs every oracle)");
  EXPECT_EQ(npm_install("@exodus/bytes@1.16.0"), "npm install -g @exodus/bytes@1.16.0");
}

TEST(Oracle, AMissingOracleFailsUnderCi) {
  CiVariable ci("1");
  EXPECT_FATAL_FAILURE(needs_a_missing_oracle(),
                       "quarnel-no-such-oracle is not installed; install it with 'apt-get install -y "
                       "quarnel-no-such-package'");
  EXPECT_FATAL_FAILURE(needs_a_missing_server(), "/nonexistent/quarnel-server is not installed");
}

TEST(Oracle, AnInstalledServerThatDoesNotStartFailsEvenOutsideCi) {
  // Outside CI a missing program would only skip, so a failure here shows that the
  // installed-but-not-started branch was taken.
  CiVariable ci(nullptr);
  EXPECT_FATAL_FAILURE(needs_a_server_that_exits(), "/bin/false is installed but did not start");
}

TEST(Oracle, PresentOraclesAreFound) {
  EXPECT_TRUE(program_available("sh"));
  EXPECT_FALSE(program_available("quarnel-no-such-oracle"));
  // Skips only the checks below when Debian's interpreter is missing; those above do not need it.
  QUARNEL_NEEDS_ORACLE(program_available(kDebianPython), "python3", apt_install("python3"));
  EXPECT_TRUE(python_modules_available({"json", "csv"}));
  // One unknown module is enough for false, although json can be imported.
  EXPECT_FALSE(python_modules_available({"json", "quarnel_no_such_module"}));
  EXPECT_EQ(npm_global_modules().filename(), "node_modules");
  EXPECT_FALSE(npm_module_available("quarnel-no-such-module"));
}

TEST(Oracle, AnOracleThatFailsFailsTheTest) {
  EXPECT_EQ(oracle_output({"sh", "-c", "echo read back"}), "read back\n");
  EXPECT_EQ(python_oracle_output("import sys; print(sys.argv[1])", {"argument"}), "argument\n");
  // oracle_output uses EXPECT, so the failure is not fatal, and the program's output follows
  // "said:" in the message.
  EXPECT_NONFATAL_FAILURE(oracle_output({"sh", "-c", "echo bad input; exit 3"}), "sh said:\nbad input");
  EXPECT_NONFATAL_FAILURE(oracle_output({"/nonexistent/quarnel-oracle"}), "/nonexistent/quarnel-oracle");
}

}  // namespace
}  // namespace quarnel::testing
