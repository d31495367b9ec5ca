/*
 * Plays one key/value step of a script on the crawl screen: apply_crawl_step looks the key up in a
 * single chain of comparisons and calls the screen, its view or the window root. Each key it knows
 * ends in the same changed signal and render, so the view is redrawn before the function returns.
 * The result tells only whether the key was known: a value that names no tab or filter selects
 * nothing and still yields true.
 */
#include "app/screens/crawl/crawl_staging.h"

#include <cstdio>

#include "app/shot/screenshot_script.h"
#include "app/window/root_view.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/table/url_grid_view.h"

namespace quarnel::app::screens {
namespace {

// The script's unsigned number ("+" allowed); the step's own value when it is not one.
std::uint64_t number_or(const std::string& value, std::uint64_t fallback) {
  return shot::parse_unsigned(value).value_or(fallback);
}

std::optional<TabKind> tab_named(const std::string& name) {
  for (TabKind t = 0; t < kTabCount; ++t) {
    if (tab_id(t) == name) return t;
  }
  return std::nullopt;
}

}  // namespace

void jump_grid_to(QuarnelApp& root, std::uint64_t row) {
  // A side table on show takes the jump instead of the hidden grid.
  if (SideTableView* side = root.crawl_view()->side_tables()->shown()) {
    side->jump_to(row);
    return;
  }
  UrlGridView* grid = root.crawl_view()->grid();
  const int rows = grid->model()->rowCount();
  // Has to come before the clamp: with no rows, rows - 1 is -1, which the unsigned cast turns into
  // the largest 64-bit number, so the clamp would hold nothing back.
  if (rows == 0) return;
  // Clamped in 64 bits and narrowed afterwards: row 5000000000 in a grid of 1000 rows gives 999,
  // the last one.
  const int target = static_cast<int>(std::min<std::uint64_t>(row, static_cast<std::uint64_t>(rows - 1)));
  grid->scrollTo(grid->model()->index(target, 0), QAbstractItemView::PositionAtTop);
  grid->report_rows();
  grid->viewport()->repaint();
}

bool apply_crawl_step(const std::string& key, const std::string& value, QuarnelApp& root) {
  CrawlScreen& screen = *root.crawl_screen();
  CrawlScreenView& view = *root.crawl_view();
  if (key == "url") {
    screen.url_input = value;
  } else if (key == "search") {
    screen.search_changed(value);
  } else if (key == "start") {
    screen.start_from_input(false);
  } else if (key == "demo") {
    screen.backend->simulate_crawl(number_or(value, 1'000'000));
    screen.pages_table()->reload(false);
    screen.refresh_once();
  } else if (key == "tab") {
    if (const std::optional<TabKind> tab = tab_named(value)) screen.select_filter(*tab, tab_all_filter(*tab));
  } else if (key == "filter") {
    const analysis::FilterDef* def = analysis::find_filter(value);
    // An id ending in ".all" passes even when find_filter has no definition for it; other unknown
    // ids are dropped.
    if (def != nullptr || value.ends_with(".all")) screen.select_filter(tab_of_filter(value), value);
  } else if (key == "showerrors") {
    root.switch_screen(Screen::Crawl);
    screen.select_filter(3, value);
  } else if (key == "filters") {
    // Only the exact text "0" hides the bar; "false" or an empty value shows it.
    screen.show_filter_bar = value != "0";
  } else if (key == "select") {
    const std::uint64_t row = number_or(value, 0);
    const auto record = screen.pages_table()->row(row);
    view.grid()->select_row(row);
    std::fprintf(stderr, "select row %llu: record present = %s\n", static_cast<unsigned long long>(row),
                 record ? "true" : "false");
    std::fflush(stderr);
    screen.selected_row = row;
    if (record) screen.load_url_detail(record->url);
  } else if (key == "scroll") {
    jump_grid_to(root, number_or(value, 0));
  } else if (key == "dtab") {
    // The limit applies before the cast: 300 cast straight to eight bits would become 44.
    screen.pick_detail_tab(static_cast<std::uint8_t>(std::min<std::uint64_t>(number_or(value, 0), kDetailTabCount - 1)));
  } else if (key == "rtab") {
    RightSection section = RightSection::overview;
    if (value == "issues") section = RightSection::issues;
    if (value == "bots") section = RightSection::bots;
    if (value == "structure") section = RightSection::structure;
    if (value == "times") section = RightSection::timings;
    screen.pick_right_section(section);
  } else if (key == "fitright") {
    view.reset_right_width();
  } else if (key == "broken") {
    std::uint8_t kind = 0;
    const char* words[] = {"", "internal", "external", "client_error", "server_error", "no_response"};
    // The kind is the word's place in the array, so "server_error" gives 4; a word that is not
    // listed leaves 0.
    for (std::uint8_t k = 1; k < 6; ++k) {
      if (value == words[k]) kind = k;
    }
    root.switch_screen(Screen::Crawl);
    screen.show_broken_links(kind);
  } else if (key == "logs") {
    screen.show_bot_hits_view(kKeepFilter);
  } else {
    return false;
  }
  Q_EMIT screen.changed();
  view.render();
  return true;
}

}  // namespace quarnel::app::screens
