#include "core/fs/open_file_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quarnel::core::fs {
namespace {

// In a child, so the test process keeps its own limits: a soft limit below
// the hard one is raised to it, and a second call changes nothing.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 128) ::_exit(3);
    limit.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(4);
    const std::uint64_t raised = raise_open_file_limit();
    struct rlimit now {};
    ::getrlimit(RLIMIT_NOFILE, &now);
    if (raised != now.rlim_cur || now.rlim_cur != limit.rlim_max) ::_exit(5);
    if (raise_open_file_limit() != raised) ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarnel::core::fs
