// A generated site crawled once by quarnel-cli into a data directory of its
// own, for the tests that check commands on a real crawl against golden
// files (cli/testdata/<folder>/<name>; QUARNEL_UPDATE_GOLDEN=1 rewrites them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"

namespace quarnel::cli::testing {

struct CrawledSite {
  // One thread: depths and orders do not depend on timing.
  explicit CrawledSite(quarnel::testing::SiteSpec spec)
      : site(std::move(spec)), crawl(data.run({"-q", "crawl", site.url(), "--threads", "1"})) {}

  ServedSite site;
  DataDir data;
  CliRun crawl;  // check its exit code before using the crawl
};

// Every occurrence of `from` replaced by `to` (after a table was laid out,
// so its columns may look shifted).
inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline void expect_golden(std::string_view folder, const std::string& name, const std::string& text) {
  const auto path = std::filesystem::path(QUARNEL_SOURCE_DIR) / "cli/testdata" / folder / name;
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  EXPECT_EQ(text, read_whole(path)) << name;
}

}  // namespace quarnel::cli::testing
