/*
 * Runs real shell commands and curl through the runners and checks output, exit codes, error texts
 * and the killing of a whole process group. The second test uses one log path for its three runs,
 * so the log of the first is read before the next starts.
 */
#include "testing/program_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/eventually.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::testing {
namespace {

TEST(ProgramRun, CollectsOutputAndExitCode) {
  // Writes to both streams, so the expected text also proves that they share one log in order.
  auto run = run_program({"sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(run->output, "out\nerr\n");
  auto missing = run_program({"quarnel-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "quarnel-no-such-program is not installed");
}

TEST(ProgramRun, ABoundedRunIsKilledWithItsChildrenPastItsLimit) {
  TempDir dir;
  const std::string log = (dir / "run.log").string();
  const BoundedRun done = run_bounded({"/bin/sh", "-c", "echo ran; exit 8"}, log, std::chrono::seconds(10));
  EXPECT_EQ(done.exit_code, 8);
  EXPECT_GT(done.seconds, 0);
  std::ifstream written(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "ran\n");

  const std::string child_pid = (dir / "child.pid").string();
  // The shell starts a long sleep, records its pid and waits for it. The run thus outlives the
  // limit of 1 s with a child still alive.
  const BoundedRun stuck = run_bounded({"/bin/sh", "-c", "sleep 300 & echo $! > '" + child_pid + "'; wait"}, log,
                                       std::chrono::seconds(1));
  EXPECT_FALSE(stuck.exit_code);
  EXPECT_TRUE(stuck.timed_out);
  EXPECT_EQ(stuck.error, "/bin/sh did not finish within 1 s");
  // The program's own child is killed too: gone, or a zombie its new parent
  // has not reaped yet.
  pid_t child = 0;
  std::ifstream(child_pid) >> child;
  // A pid of 0 would mean that the shell never wrote the file, and the check below would prove
  // nothing.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(eventually([&] {
    // The line starts like "123 (sleep) S", so the third word is the state; a failed read means
    // that the process is gone.
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  }, std::chrono::seconds(5)));

  const BoundedRun missing = run_bounded({"/nonexistent/quarnel-peer"}, log, std::chrono::seconds(1));
  EXPECT_FALSE(missing.exit_code);
  EXPECT_FALSE(missing.timed_out);
  EXPECT_EQ(missing.error, "cannot start /nonexistent/quarnel-peer: No such file or directory");
}

TEST(ProgramRun, CurlPeerFetchesEveryUrl) {
  FixtureServer server;
  server.on_prefix("/p/", [](const Request& r) { return Response::text(200, r.path); });
  std::vector<std::string> urls;
  for (int i = 0; i < 50; ++i) urls.push_back(server.url("/p/" + std::to_string(i)));
  QUARNEL_NEEDS_ORACLE(program_available("curl"), "curl", apt_install("curl"));
  auto run = curl_parallel_fetch(urls, 8);
  ASSERT_TRUE(run) << run.error();
  // Counted before the next fetch adds requests of its own.
  EXPECT_EQ(server.requests().size(), 50u);
  urls.push_back(server.url("/missing"));
  // The new path lies outside the "/p/" prefix; one failed transfer among 51 fails the whole
  // fetch.
  EXPECT_FALSE(curl_parallel_fetch(urls, 8));
}

}  // namespace
}  // namespace quarnel::testing
