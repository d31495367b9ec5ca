/*
 * Writes a small wget2 log to a temporary folder and checks the two counts that wget2_fetched()
 * takes from it.
 */
#include "testing/wget2_peer.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quarnel::testing {
namespace {

TEST(Wget2Peer, CountsDistinctAnswersAndRobotsApart) {
  TempDir dir;
  const auto log = dir.write("wget2.log",
                             "[0] Downloading 'http://127.0.0.1:8080/robots.txt' ...\n"
                             "HTTP response 200 OK [http://127.0.0.1:8080/robots.txt]\n"
                             "HTTP response 200 OK [http://127.0.0.1:8080/]\n"
                             "HTTP ERROR response 404 Not Found [http://127.0.0.1:8080/gone]\n"
                             "HTTP response 200 OK [http://127.0.0.1:8080/]\n"
                             "HTTP response 301 Moved Permanently [http://127.0.0.1:8080/old]\n"
                             "Saving 'out/index.html' [no URL here\n"
                             "HTTP response 200 OK without brackets\n");
  // Three distinct URLs remain: / (listed twice), /gone with its 404 and /old with its 301. The
  // downloading and saving lines lack the response prefix, and the last line has the prefix but no
  // brackets.
  const Wget2Fetched fetched = wget2_fetched(log);
  EXPECT_EQ(fetched.urls, 3u);
  EXPECT_EQ(fetched.robots, 1u);
  EXPECT_EQ(wget2_fetched(dir / "missing.log").urls, 0u);
}

}  // namespace
}  // namespace quarnel::testing
