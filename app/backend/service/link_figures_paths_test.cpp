// One crawl file read in the four states its link figures are read in
// (running, paused, stopped, finished) through every path that answers its
// rows: the grid, the grid's own view export (CSV and XLSX), the detail,
// Export all tabs, the console's `urls --json` and `export`, and the MCP
// tools `query_urls` and `get_url_details`. Each gives the same cells: the
// figure, or no value where the crawl's analysis has not computed it yet
// (never a 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/backend/service/service_backend_fixture.h"
#include "app/backend/service/window_mcp_call.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/detail/detail_tabs.h"
#include "app/screens/crawl/view_export.h"
#include "app/ui/cell_text.h"
#include "app/ui/number_format.h"
#include "core/json/json.h"
#include "crawler/workbook.h"
#include "store/test_support.h"
#include "testing/free_port.h"
#include "testing/program_run.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using core::json::Value;

// The five figures, in the store's order; a cell is its text as a number
// would print it, or none for no value.
using Cells = std::map<std::string, std::array<std::optional<double>, 5>>;

constexpr std::array<std::uint8_t, 5> kGridColumns = {23, 24, 25, 26, 27};

std::optional<double> number_in(std::string_view text) {
  if (text.empty()) return std::nullopt;
  try {
    return std::stod(std::string(text));
  } catch (...) {
    return std::nullopt;
  }
}

// The figure a header names, in any path's words; none for another column.
std::optional<std::size_t> figure_of_header(std::string header) {
  for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::pair<const char*, std::size_t> names[] = {
      {"inlinks", 0},           {"unique inlinks", 1}, {"linking pages", 1}, {"outlinks", 2},
      {"external outlinks", 3}, {"internal rank", 4},  {"link score", 4}};
  for (const auto& [name, figure] : names) {
    if (header == name) return figure;
  }
  return std::nullopt;
}

// The window's exports say the address is kept as stored: "URL (as stored, ...)".
bool is_address_header(const std::string& header) {
  return header == "Address" || header == "URL" || header == "url" || header.starts_with("URL (");
}

// Rows of cells, by address, from a table whose first row is its header.
Cells cells_of_table(const std::vector<std::vector<std::string>>& table) {
  Cells cells;
  if (table.empty()) return cells;
  std::optional<std::size_t> address;
  std::map<std::size_t, std::size_t> figures;  // column -> figure
  for (std::size_t c = 0; c < table[0].size(); ++c) {
    if (is_address_header(table[0][c])) address = c;
    if (auto figure = figure_of_header(table[0][c])) figures[c] = *figure;
  }
  EXPECT_TRUE(address.has_value());
  EXPECT_EQ(figures.size(), 5u);
  if (!address) return cells;
  for (std::size_t r = 1; r < table.size(); ++r) {
    auto& row = cells[table[r].at(*address)];
    for (const auto& [c, figure] : figures)
      row[figure] = c < table[r].size() ? number_in(table[r][c]) : std::nullopt;
  }
  return cells;
}

std::vector<std::vector<std::string>> read_csv(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(std::move(cell));
      cell.clear();
      rows.emplace_back();
    } else {
      cell += c;
    }
  }
  if (!cell.empty() || !rows.back().empty()) rows.back().push_back(std::move(cell));
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

std::vector<std::vector<std::string>> read_xlsx(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  auto read = crawler::read_workbook_values(path.string(), crawler::WorkbookFormat::xlsx,
                                            [&](const crawler::WorkbookCell& cell) {
                                              if (cell.sheet != 0) return false;
                                              if (rows.size() <= cell.row)
                                                rows.resize(cell.row + 1);
                                              auto& row = rows[cell.row];
                                              if (row.size() <= cell.column)
                                                row.resize(cell.column + 1);
                                              row[cell.column] = std::string(cell.text);
                                              return true;
                                            });
  EXPECT_TRUE(read) << (read ? "" : read.error());
  return rows;
}

// The figures of a JSON row or record under the figures' own names: null
// is no value, and so is a member an MCP answer leaves out (its answers
// drop null members).
std::array<std::optional<double>, 5> figures_of_json(const core::json::Object& row,
                                                     std::string_view path) {
  std::array<std::optional<double>, 5> out;
  const char* names[] = {"inlinks", "unique_inlinks", "outlinks", "external_outlinks",
                         "link_score"};
  const bool mcp = path.starts_with("mcp");
  for (std::size_t f = 0; f < 5; ++f) {
    const Value* value = row.find(names[f]);
    if (!mcp) {
      EXPECT_NE(value, nullptr) << names[f] << " in the answer of " << path;
    }
    if (value && !value->is_null()) out[f] = value->to_float();
  }
  return out;
}

std::string run_cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv{QUARNEL_CLI_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = quarnel::testing::run_program(argv);
  EXPECT_TRUE(run.ok());
  if (!run) return {};
  EXPECT_EQ(run->exit_code, 0) << run->output;
  return run->output;
}

struct State {
  const char* name;
  const char* stored;
  const char* analysis;
};

TEST(LinkFiguresEveryPath, OneCrawlInFourStatesGivesTheSameCellsEverywhere) {
  register_translations();
  set_current_locale("en");
  testing::BackendSite env(8);
  const std::string id = env.crawl_to_the_end(1);
  DesktopSettings settings = env.backend->settings();
  settings.cli_enabled = true;
  settings.mcp_port = quarnel::testing::free_port();
  ASSERT_TRUE(env.backend->save_settings(settings));
  ASSERT_TRUE(env.backend->start_mcp_server());
  const std::string token = env.backend->settings().mcp_token;
  fs::path file;
  for (const auto& entry : fs::recursive_directory_iterator(env.data_dir())) {
    if (entry.path().extension() == ".quarnel") file = entry.path();
  }
  ASSERT_FALSE(file.empty());
  const std::string home = env.server.url("/");
  const fs::path out = env.dir / "out";
  fs::create_directories(out);
  const std::string data = env.data_dir().string();

  const State states[] = {{"running", "running", "pending"},
                          {"paused", "paused", "pending"},
                          {"stopped", "finished", "pending"},
                          {"finished", "finished", "done"}};
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    {
      auto db = store::testing::raw_open(file);
      for (const auto& [key, value] :
           {std::pair{"state", state.stored}, std::pair{"analysis", state.analysis}}) {
        auto set = db->prepare("UPDATE meta SET value=?1 WHERE key=?2");
        ASSERT_TRUE(set.ok() && (*set)->bind(1, std::string_view(value)).ok() &&
                    (*set)->bind(2, std::string_view(key)).ok() && (*set)->run().ok());
      }
    }
    const bool analysed = std::string_view(state.analysis) == "done";
    std::map<std::string, Cells> paths;

    // The grid: its rows and the rule it shows them by.
    const GridQuery query{"links.all", "", std::make_pair(std::uint8_t{0}, true)};
    const GridPage grid = env.backend->query_urls(query, 0, 1000);
    ASSERT_FALSE(grid.rows.empty());
    for (const core::PageRecord& record : grid.rows) {
      auto& row = paths["grid"][record.url];
      for (std::size_t f = 0; f < 5; ++f) {
        if (!link_figure_missing(grid.link_figures, kGridColumns[f]))
          row[f] = ui::cell_number(record, kGridColumns[f]);
      }
    }

    const std::vector<std::uint8_t> columns = {
        0, kGridColumns[0], kGridColumns[1], kGridColumns[2], kGridColumns[3], kGridColumns[4]};
    for (const char* format : {"csv", "xlsx"}) {
      const fs::path path = out / (std::string(state.name) + "-view." + format);
      ASSERT_TRUE(screens::export_grid_view(*env.backend, query, columns, path.string()));
      paths[std::string("view export ") + format] =
          cells_of_table(std::string_view(format) == "csv" ? read_csv(path) : read_xlsx(path));
    }
    const fs::path tabs = out / (std::string(state.name) + "-links.csv");
    ASSERT_TRUE(env.backend->export_tab("links.all", tabs.string()));
    paths["export all tabs"] = cells_of_table(read_csv(tabs));

    auto listed = core::json::parse(
        run_cli({"--data-dir", data, "--json", "urls", id, "--tab", "links", "--limit", "1000"}));
    ASSERT_TRUE(listed && listed->is_object());
    for (const Value& row : listed->as_object().find("rows")->as_array()) {
      paths["console urls --json"][row.as_object().find("url")->as_string()] =
          figures_of_json(row.as_object(), "urls --json");
    }
    const fs::path exported = out / (std::string(state.name) + "-console.csv");
    run_cli({"--data-dir", data, "export", id, "--tab", "links", "--out", exported.string()});
    paths["console export"] = cells_of_table(read_csv(exported));

    const Value answer =
        testing::call_window_mcp(settings.mcp_port, token, "query_urls",
                 R"({"crawl_id":")" + id + R"(","tab":"links","limit":1000,"columns":["all"]})");
    ASSERT_TRUE(answer.is_object());
    for (const Value& row : answer.as_object().find("rows")->as_array()) {
      paths["mcp query_urls"][row.as_object().find("url")->as_string()] =
          figures_of_json(row.as_object(), "mcp query_urls");
    }

    // Every path has every row, with the grid's cells.
    const Cells& expected = paths["grid"];
    for (const auto& [path, cells] : paths) {
      SCOPED_TRACE(path);
      ASSERT_EQ(cells.size(), expected.size());
      for (const auto& [url, row] : expected) {
        const auto found = cells.find(url);
        ASSERT_NE(found, cells.end()) << url;
        for (std::size_t f = 0; f < 5; ++f) {
          EXPECT_EQ(found->second[f].has_value(), row[f].has_value()) << url << " figure " << f;
          // The internal rank is rounded differently by each file format.
          if (row[f] && found->second[f]) {
            EXPECT_NEAR(*found->second[f], *row[f], f == 4 ? 0.06 : 0.0) << url << " figure " << f;
          }
        }
      }
    }
    // Known once the analysis has run, and then not all 0; the outlinks and
    // the external outlinks are counted as each page is stored.
    const auto& home_row = expected.at(home);
    for (std::size_t f = 0; f < 5; ++f)
      EXPECT_EQ(home_row[f].has_value(), analysed || f == 2 || f == 3) << "figure " << f;
    EXPECT_GT(home_row[2].value_or(0), 0);
    if (analysed) {
      EXPECT_GT(home_row[0].value_or(0), 0);
    }

    // The page's own answers: the MCP detail and the window's detail.
    const Value details = testing::call_window_mcp(settings.mcp_port, token, "get_url_details",
                                   R"({"crawl_id":")" + id + R"(","url":")" + home + "\"}");
    ASSERT_TRUE(details.is_object());
    for (const char* part : {"row", "record"}) {
      const Value* written = details.as_object().find(part);
      ASSERT_TRUE(written && written->is_object()) << part;
      const auto figures = figures_of_json(written->as_object(), "mcp get_url_details");
      for (std::size_t f = 0; f < 5; ++f) {
        ASSERT_EQ(figures[f].has_value(), home_row[f].has_value()) << part << " figure " << f;
        if (home_row[f]) {
          EXPECT_NEAR(*figures[f], *home_row[f], f == 4 ? 0.06 : 0.0) << part << " figure " << f;
        }
      }
    }
    const auto panel = env.backend->url_detail_panel(home);
    ASSERT_TRUE(panel);
    std::string links;
    for (const screens::PropertyRow& row : screens::property_rows(*panel)) {
      if (row.label == translate("crawl.detail.links").str()) links = row.value;
    }
    const std::string external =
        home_row[3] ? std::to_string(static_cast<std::uint64_t>(*home_row[3])) : "\u2013";
    EXPECT_NE(links.find("(" + external + " external)"), std::string::npos) << links;
    // The inlinks as the grid shows them: "–" until the analysis counts them.
    const std::string inlinks = home_row[0] ? ui::format_count(static_cast<std::uint64_t>(*home_row[0])) : "\u2013";
    EXPECT_TRUE(links.starts_with(inlinks + " ")) << links;
  }
  env.backend->stop_mcp_server();
}

}  // namespace
}  // namespace quarnel::app
