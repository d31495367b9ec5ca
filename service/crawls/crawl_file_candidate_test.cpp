/*
 * Writes files into a temporary folder and checks which names yield a candidate, then that a
 * reported listing error yields none.
 */
#include "service/crawls/crawl_file_candidate.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

TEST(CrawlFileCandidate, OnlyTheExactExtensionCounts) {
  quarnel::testing::TempDir dir;
  struct Case {
    const char* name;
    bool crawl_file;
  };
  // ".quarnel" fails because its only full stop is at 0, "crawl.quarnel-wal" because the whole
  // tail ".quarnel-wal" is compared.
  const std::vector<Case> cases = {{"crawl.quarnel", true},     {"a.b.quarnel", true},
                                   {"crawl.Quarnel", false},    {"crawl.quarnel-wal", false},
                                   {"crawl.quarnel-shm", false}, {".quarnel", false},
                                   {"crawl", false},            {"crawl.quarnel.bak", false}};
  for (const Case& c : cases) {
    const auto path = dir.write(c.name, "x");
    const std::filesystem::directory_entry entry(path);
    auto candidate = crawl_file_candidate(entry);
    EXPECT_EQ(candidate.has_value(), c.crawl_file) << c.name;
    if (candidate) {
      EXPECT_EQ(candidate->path, path);
    }
  }
  // No file is written under this name; the error passed in ends the call before the name is
  // looked at.
  const std::filesystem::directory_entry unreadable(dir.path() / "x.quarnel");
  EXPECT_FALSE(crawl_file_candidate(unreadable, std::make_error_code(std::errc::permission_denied)));
}

}  // namespace
}  // namespace quarnel::service
