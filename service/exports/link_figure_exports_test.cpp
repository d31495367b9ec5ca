// Exports of one real crawl through its states: while it runs, while it is
// paused and once it is stopped (a stop skips the analysis), the figures only
// the analysis computes are no value in every format (an empty CSV field,
// null in JSON, a blank XLSX cell) and no page reads as an orphan; once the
// analysis has run, on request after the stop or at the end of a run, they
// are the figures the grid's rows hold.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/json/json.h"
#include "crawler/delimited_text.h"
#include "crawler/workbook.h"
#include "service/crawls/crawl_site_fixture.h"
#include "service/exports/export_operations.h"
#include "testing/eventually.h"

namespace quarnel::service {
namespace {

using namespace std::chrono_literals;
using Figures = std::map<std::string, std::optional<double>>;

// The columns of the link figures in the internal tab, by their labels.
const std::vector<std::string> kLabels = {"Inlinks", "Linking pages", "Outlinks", "External Outlinks",
                                          "Internal Rank"};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<double> number_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::stod(std::string(text));
}

// The CSV and XLSX rows as texts, the header first.
using TextRows = std::vector<std::vector<std::string>>;

Figures figures_in_row(const TextRows& rows, const std::string& url) {
  Figures out;
  for (const auto& row : rows) {
    if (row.empty() || row[0] != url) continue;
    for (const std::string& label : kLabels) {
      const auto at = std::find(rows[0].begin(), rows[0].end(), label);
      EXPECT_NE(at, rows[0].end()) << label;
      const auto column = static_cast<std::size_t>(at - rows[0].begin());
      out[label] = column < row.size() ? number_of(row[column]) : std::nullopt;
    }
  }
  return out;
}

Figures csv_figures(const std::filesystem::path& path, const std::string& url) {
  TextRows rows;
  crawler::for_each_delimited_record_field(slurp(path), ',', [&](std::string_view field, bool first) {
    if (first) rows.emplace_back();
    rows.back().emplace_back(field);
  });
  return figures_in_row(rows, url);
}

Figures xlsx_figures(const std::filesystem::path& path, const std::string& url) {
  TextRows rows;
  auto read = crawler::read_workbook_values(path.string(), crawler::WorkbookFormat::xlsx,
                                            [&](const crawler::WorkbookCell& cell) {
                                              if (rows.size() <= cell.row) rows.resize(cell.row + 1);
                                              auto& row = rows[cell.row];
                                              if (row.size() <= cell.column) row.resize(cell.column + 1);
                                              row[cell.column] = std::string(cell.text);
                                              return true;
                                            });
  EXPECT_TRUE(read) << read.error();
  return figures_in_row(rows, url);
}

Figures json_figures(const std::filesystem::path& path, const std::string& url) {
  Figures out;
  auto parsed = core::json::parse(slurp(path));
  EXPECT_TRUE(parsed) << path;
  if (!parsed) return out;
  for (const core::json::Value& row : parsed->as_array()) {
    const core::json::Object& object = row.as_object();
    if (object.find("URL")->as_string() != url) continue;
    for (const std::string& label : kLabels) {
      const core::json::Value* value = object.find(label);
      EXPECT_NE(value, nullptr) << label;
      out[label] = value && !value->is_null() ? std::optional<double>(value->to_float()) : std::nullopt;
    }
  }
  return out;
}

TEST(LinkFigureExports, TheAnalysisFiguresAreNoValueUntilItHasRun) {
  testing::SiteService s(2, 0, 0);
  s.server.on("/", [](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>Home</title></head><body><a href=\"/a\">a</a> <a href=\"/b\">b</a> "
        "<a href=\"https://elsewhere.example/x\">out</a> <a href=\"/stall\">stall</a></body></html>");
  });
  s.server.on("/a", [](const auto&) {
    return quarnel::testing::Response::html("<html><head><title>A</title></head><body><a href=\"/\">home</a> "
                                            "<a href=\"/b\">b</a></body></html>");
  });
  s.server.on("/b", [](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>B</title></head><body><a href=\"/\">home</a></body></html>");
  });
  // Holds the crawl open until it is stopped.
  quarnel::testing::Response stall = quarnel::testing::Response::html(std::string(4096, 'x'));
  stall.stall_after = 0;
  s.server.serve("/stall", stall);

  auto id = s.run(s.service.start_crawl(s.config(2), std::string("figures"), std::nullopt));
  ASSERT_TRUE(id) << id.error().message;
  const std::string home = s.server.url("/");
  const std::vector<std::string> pages = {home, s.server.url("/a"), s.server.url("/b")};
  auto stored = [&] {
    for (const std::string& url : pages) {
      auto details = s.run(s.service.get_url_details(*id, url));
      if (!details || !details->row) return false;
    }
    return true;
  };

  const struct {
    const char* state;
    std::function<void()> reach;
    bool analysed;
  } steps[] = {
      {"running", [&] { ASSERT_TRUE(quarnel::testing::eventually(stored, 60s, 20ms)); }, false},
      {"paused", [&] { ASSERT_TRUE(s.run(s.service.pause_crawl(*id))); }, false},
      {"stopped",
       [&] {
         ASSERT_TRUE(s.run(s.service.stop_crawl(*id)));
         ASSERT_TRUE(s.run(s.service.wait_for_crawl(*id)));
       },
       false},
      {"stopped, then analysed", [&] { ASSERT_TRUE(s.run(s.service.run_analysis(*id))); }, true},
      {"resumed to its end",
       [&] {
         s.server.serve("/stall", quarnel::testing::Response::html("<html><body>done</body></html>"));
         ASSERT_TRUE(s.run(s.service.resume_crawl(*id)));
         ASSERT_EQ(*s.run(s.service.wait_for_crawl(*id)), CrawlState::finished);
       },
       true},
  };
  const std::filesystem::path out = s.dir / "exports";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.state);
    step.reach();
    if (::testing::Test::HasFatalFailure()) return;
    auto details = s.run(s.service.get_url_details(*id, home));
    ASSERT_TRUE(details && details->row);
    const store::PageRow& row = *details->row;
    // Counted as each page is stored: the outlinks and the external ones.
    Figures expected = {{"Outlinks", row.outlinks}, {"External Outlinks", row.external_outlinks}};
    if (step.analysed) {
      // The analysis' own figures, as the grid's rows give them.
      EXPECT_GT(row.inlinks, 0u);
      expected["Inlinks"] = row.inlinks;
      expected["Linking pages"] = row.unique_inlinks;
      expected["External Outlinks"] = row.external_outlinks;
      expected["Internal Rank"] = std::round(*row.link_score * 1000) / 1000;
    } else {
      for (const char* label : {"Inlinks", "Linking pages", "Internal Rank"}) {
        expected[label] = std::nullopt;
      }
    }
    EXPECT_EQ(row.outlinks, 4u) << "counted as the page was stored";

    const struct {
      core::Format format;
      const char* name;
      std::function<Figures(const std::filesystem::path&, const std::string&)> read;
    } formats[] = {
        {core::Format::csv, "internal.csv", csv_figures},
        {core::Format::json, "internal.json", json_figures},
        {core::Format::xlsx, "internal.xlsx", xlsx_figures},
    };
    for (const auto& f : formats) {
      auto written = s.run(export_tab(s.service, *id, core::Tab::internal, std::nullopt, f.format, out / f.name));
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(f.read(out / f.name, home), expected) << f.name;
    }
    // Every page is linked from another: none is an orphan, neither before
    // the inlinks are counted nor after.
    core::Report orphans;
    orphans.id = core::ReportId::orphan_pages;
    auto report = s.run(run_report(s.service, *id, orphans, out / "reports", core::Format::csv));
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(slurp(out / "reports" / "orphan_pages.csv"), "URL,Status Code,Indexability,Source,Crawl Depth,Inlinks\n");
  }
}

}  // namespace
}  // namespace quarnel::service
