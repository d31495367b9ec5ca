#include "core/config/render_settings.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(RenderSettings, TabCountIsThreadsHeldToOneThroughSixteen) {
  const std::pair<std::uint64_t, std::uint64_t> kCases[] = {
      {0, 1}, {1, 1}, {4, 4}, {16, 16}, {17, 16}, {18446744073709551615u, 16}};
  for (const auto& [threads, tabs] : kCases) {
    CrawlConfig c;
    c.threads = threads;
    EXPECT_EQ(browser_tab_count(c), tabs) << threads;
  }
}

TEST(RenderSettings, PageScriptsLeaveOutBlankEntries) {
  CrawlConfig c;
  c.custom_scripts = {
      {"  Title \n", "  return document.title;  ", false},
      {"   ", "return 1;", false},
      {"Empty", "", true},
      {"Blank", " \t\n", true},
      {"\xC2\xA0", "return 2;", false},  // only a no-break space
      {"Accept", "document.querySelector('#ok').click();", true},
  };
  const std::vector<PageScript> expected = {
      {"Title", "  return document.title;  ", 10000, false},
      {"Accept", "document.querySelector('#ok').click();", 10000, true},
  };
  EXPECT_EQ(page_scripts(c), expected);
  EXPECT_TRUE(page_scripts(CrawlConfig{}).empty());
}

}  // namespace
}  // namespace quarnel::core
