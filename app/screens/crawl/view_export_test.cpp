#include "app/screens/crawl/view_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/column_catalogue.h"
#include "testing/temp_dir.h"

namespace quarnel::app::screens {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The file holds the rows the grid shows: only the searched ones, in the
// grid's order, across more than one page of the backend's query.
TEST(ViewExport, WritesTheSearchedRowsInTheGridsOrder) {
  register_translations();
  set_current_locale("en");
  demo::DemoBackend backend(std::make_shared<demo::InstantDemoClock>());
  testing::TempDir dir;
  GridQuery query{"internal.all", "blog", std::make_pair(std::uint8_t{0}, false)};
  const std::uint64_t expected = backend.count_urls(query);
  ASSERT_GT(expected, 0u);
  ASSERT_LT(expected, backend.count_urls(GridQuery{"internal.all", "", std::nullopt}));
  const auto path = dir.path() / "view.csv";
  const auto written = export_grid_view(backend, query, {}, path.string(), 7);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, expected);
  const std::vector<std::string> lines = lines_of(path);
  ASSERT_EQ(lines.size(), expected + 1);
  // The window's header of the address, which keeps it as stored.
  EXPECT_TRUE(lines[0].starts_with("\"URL (as stored, percent-encoded)\"")) << lines[0];
  const GridPage first = backend.query_urls(query, 0, 1);
  ASSERT_EQ(first.rows.size(), 1u);
  EXPECT_EQ(lines[1].substr(0, first.rows[0].url.size()), first.rows[0].url);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i].find("blog"), std::string::npos) << lines[i];
}

// A page the backend could not read fails the export with its cause: a file
// cut at the failed page is not a success.
class FailingPageBackend : public demo::DemoBackend {
 public:
  using demo::DemoBackend::DemoBackend;
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    if (offset < fail_from) return demo::DemoBackend::query_urls(query, offset, limit);
    GridPage failed;
    failed.offset = offset;
    failed.error = "the crawl file could not be read";
    return failed;
  }
  std::uint64_t fail_from = 0;
};

TEST(ViewExport, AFailedPageFailsTheExportWithItsCause) {
  register_translations();
  set_current_locale("en");
  FailingPageBackend backend(std::make_shared<demo::InstantDemoClock>());
  testing::TempDir dir;
  const GridQuery query{"internal.all", "", std::nullopt};
  ASSERT_GT(backend.count_urls(query), 14u);
  for (const std::uint64_t fail_from : {std::uint64_t{0}, std::uint64_t{7}}) {
    SCOPED_TRACE(fail_from);
    backend.fail_from = fail_from;
    for (const char* name : {"cut.csv", "cut.xlsx"}) {
      const auto path = dir.path() / (std::to_string(fail_from) + name);
      const auto written = export_grid_view(backend, query, {}, path.string(), 7);
      ASSERT_FALSE(written) << name;
      EXPECT_NE(written.error().find("the crawl file could not be read"), std::string::npos) << written.error();
      EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
  }
}

// Every page the backend answers is cut at the size limit.
class CutPageBackend : public demo::DemoBackend {
 public:
  using demo::DemoBackend::DemoBackend;
  GridPage query_urls(const GridQuery&, std::uint64_t offset, std::uint64_t) override {
    GridPage page;
    page.offset = offset;
    page.total = 1;
    if (offset > 0) return page;
    core::PageRecord cut;
    cut.url = "https://s.test/big";
    cut.fetch.status = 200;
    cut.fetch.error = core::FetchError{core::FetchErrorKind::too_large, "body exceeds limit of 4096 bytes"};
    cut.data = core::PageData{};
    cut.data->size_cut_at = 4096;
    page.rows.push_back(std::move(cut));
    return page;
  }
};

// The window's export of a tab whose figures a cut leaves short (title,
// description, headings, words, structured data) says, as the engine's
// exports do, that the page was cut: its empty cells are not the page's.
// A figure is a number in the file even where the grid draws it on the left
// (the hreflang count beside the languages); a text stays a text.
TEST(ViewExport, EveryFigureIsWrittenAsANumber) {
  core::PageRecord record;
  record.url = "https://shop.test/";
  record.fetch.status = 200;
  record.data.emplace();
  record.data->hreflang.resize(2);
  record.data->word_count = 12;
  record.inlinks = 3;
  auto column = [](std::string_view id) {
    const auto& columns = grid_columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].id == id) return static_cast<std::uint8_t>(i);
    }
    ADD_FAILURE() << id;
    return std::uint8_t{0};
  };
  EXPECT_EQ(grid_export_cell(record, column("hreflang"), LinkFigures::all), exporting::Cell::Int(2));
  EXPECT_EQ(grid_export_cell(record, column("word_count"), LinkFigures::all), exporting::Cell::Int(12));
  EXPECT_EQ(grid_export_cell(record, column("inlinks"), LinkFigures::all), exporting::Cell::Int(3));
  EXPECT_EQ(grid_export_cell(record, column("address"), LinkFigures::all), exporting::Cell::TextOrEmpty("https://shop.test/"));
}

TEST(ViewExport, ATabOfAPagesTextFiguresSaysItWasCut) {
  register_translations();
  set_current_locale("en");
  CutPageBackend backend(std::make_shared<demo::InstantDemoClock>());
  testing::TempDir dir;
  for (const char* tab : {"internal", "page_titles", "meta_description", "h1", "h2", "content", "structured_data",
                          "geo", "validation"}) {
    SCOPED_TRACE(tab);
    const auto path = dir.path() / (std::string(tab) + ".csv");
    const auto written = export_grid_view(backend, GridQuery{std::string(tab) + ".all", "", std::nullopt}, {},
                                          path.string(), 7);
    ASSERT_TRUE(written) << written.error();
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("Cut at size limit")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("Larger than the limit of 4.0 KB; read as far as the limit")) << lines[1];
  }
}

}  // namespace
}  // namespace quarnel::app::screens
