// A page larger than the crawl's page size limit, crawled through the
// service backend: the window's "all tabs" export and its grid mark it as
// cut in every tab that shows its body's figures, in the window's language.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/backend/service/service_backend_fixture.h"
#include "app/exports/export_jobs.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/column_catalogue.h"
#include "app/ui/cell_text.h"

namespace quarnel::app {
namespace {

using quarnel::testing::Response;
using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The line of `csv` that names `url`, or none.
std::string line_of(const std::string& csv, const std::string& url) {
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) {
    if (line.find(url + ",") != std::string::npos || line.find(url + "\",") != std::string::npos) return line;
  }
  return {};
}

TEST(ServicePageCut, EveryTabOfTheBodysFiguresMarksTheCutInTheWindowsLanguage) {
  register_translations();
  set_current_locale("de");
  quarnel::testing::TempDir dir{"quarnel-cut"};
  quarnel::testing::FixtureServer server;
  const std::string filler(6000, 'w');
  server.serve("/", Response::html("<html><head><title>Start</title></head><body><h1>Start</h1>"
                                   "<a href=\"/big\">big</a></body></html>"));
  const std::string big_page = "<html><head><title>Gross</title></head><body><h1>Gross</h1><a href=\"/early\">e</a><p>" +
                               filler + "</p><a href=\"/late\">l</a></body></html>";
  server.serve("/big", Response::html(big_page));
  for (const char* path : {"/early", "/late"}) {
    server.serve(path, Response::html("<html><head><title>Klein</title></head><body><p>klein</p></body></html>"));
  }
  std::shared_ptr<ServiceBackend> backend = testing::open_backend(dir / "data");
  constexpr std::uint64_t config_limit = 4096;
  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  config.threads = 2;
  config.max_page_bytes = config_limit;
  ASSERT_TRUE(backend->start_crawl(config));
  ASSERT_TRUE(testing::eventually([&] { return backend->crawl_state() == CrawlState::finished; }, 120s, 10ms));

  const std::string big = server.url("/big");
  // A tab read from the grid's row knows the cut, one read from the whole
  // record its sizes too.
  const std::string cut_text = translate("crawl.page_cut.at_limit").str();
  ASSERT_NE(cut_text, "Read as far as the page size limit");
  const std::string sized_text =
      ui::page_cut_text(core::PageCut{core::PageCut::Kind::announced, big_page.size(), config_limit, 0});
  auto says_cut = [&](const std::string& text) {
    return text.find(cut_text) != std::string::npos || text.find(sized_text) != std::string::npos;
  };

  // The grid: the cut page's row says it was cut, a page read whole says nothing.
  bool seen_big = false;
  for (const core::PageRecord& row : backend->query_urls(GridQuery{"links.all", "", std::nullopt}, 0, 100).rows) {
    SCOPED_TRACE(row.url);
    seen_big = seen_big || row.url == big;
    const std::string shown = ui::format_cell_value(row, 61);
    EXPECT_EQ(says_cut(shown), row.url == big) << shown;
  }
  EXPECT_TRUE(seen_big);

  const std::filesystem::path out = dir / "tabs";
  std::filesystem::create_directories(out);
  const JobResult done = run_all_tabs_export(export_calls(backend), Format::csv, out.string());
  ASSERT_TRUE(done.ok) << done.text;
  const std::string header = translate(screens::column_label_key(61)).str();
  for (const char* tab : {"internal", "links", "javascript", "geo", "content", "page-titles", "h1"}) {
    SCOPED_TRACE(tab);
    const std::string csv = read_text(out / (std::string("quarnel-") + tab + ".csv"));
    ASSERT_FALSE(csv.empty());
    EXPECT_NE(csv.substr(0, csv.find('\n')).find(header), std::string::npos);
    const std::string row = line_of(csv, big);
    ASSERT_FALSE(row.empty());
    EXPECT_TRUE(says_cut(row)) << row;
    EXPECT_FALSE(says_cut(line_of(csv, server.url("/early"))));
  }
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app
