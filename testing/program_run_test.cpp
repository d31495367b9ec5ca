#include "testing/program_run.h"

#include <gtest/gtest.h>

#include "testing/fixture_server.h"
#include "testing/oracle.h"

namespace quarnel::testing {
namespace {

TEST(ProgramRun, CollectsOutputAndExitCode) {
  auto run = run_program({"sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->output, "out\nerr\n");
  auto missing = run_program({"quarnel-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "quarnel-no-such-program is not installed");
}

TEST(ProgramRun, CurlPeerFetchesEveryUrl) {
  FixtureServer server;
  server.on_prefix("/p/", [](const Request& r) { return Response::text(200, r.path); });
  std::vector<std::string> urls;
  for (int i = 0; i < 50; ++i) urls.push_back(server.url("/p/" + std::to_string(i)));
  QUARNEL_NEEDS_ORACLE(program_available("curl"), "curl", apt_install("curl"));
  auto run = curl_parallel_fetch(urls, 8);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(server.requests().size(), 50u);
  urls.push_back(server.url("/missing"));
  EXPECT_FALSE(curl_parallel_fetch(urls, 8));
}

}  // namespace
}  // namespace quarnel::testing
