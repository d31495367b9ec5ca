/*
 * Drives the crawl screen's panels from key and value pairs, each key standing for one action such
 * as filtering a table, opening an import dialog or starting its run. Steps build on each other
 * through the screen's state: a step that opens a dialog and loads a file prepares what a later
 * run step uses.
 */
#include "app/screens/crawl/panels_staging.h"

#include "app/window/root_view.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/screens/crawl/imports/log_import.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/table/url_grid_view.h"

namespace quarnel::app::screens {
namespace {

// Returns the one-based position of an exact match, so the order of the words is the code: in the
// logs list below "ai" gives 1 and "never_hit" gives 4.
std::uint8_t word_code(const std::string& value, std::initializer_list<const char*> words, std::uint8_t otherwise) {
  std::uint8_t code = 1;
  for (const char* word : words) {
    if (value == word) return code;
    ++code;
  }
  return otherwise;
}

}  // namespace

// Screen and view must already exist, as both are dereferenced before the key is looked at. An
// unknown key returns false without a signal or a render.
bool apply_panels_step(const std::string& key, const std::string& value, QuarnelApp& root) {
  CrawlScreen& screen = *root.crawl_screen();
  CrawlScreenView& view = *root.crawl_view();
  QWidget* window = root.window();
  if (key == "imported") {
    root.switch_screen(Screen::Crawl);
    screen.select_tab(kImportedTab);
    screen.imported_table()->set_filter(word_code(value, {"matched", "not_in_crawl"}, 0));
  } else if (key == "logs") {
    const std::uint8_t code = word_code(value, {"ai", "search", "not_in_crawl", "never_hit", "bot_error",
                                                "bot_redirect", "hit_not_indexable", "hit_despite_robots"},
                                        kKeepFilter);
    root.switch_screen(Screen::Crawl);
    screen.show_bot_hits_view(code == kKeepFilter ? 0 : code);
  } else if (key == "logsimport") {
    root.switch_screen(Screen::Crawl);
    open_log_import(screen, window);
    // Must follow the opening, which resets the state and would clear the path again.
    if (!value.empty()) set_log_paths(screen, {value});
  } else if (key == "logsrun") {
    run_log_import(screen);
  } else if (key == "importdialog") {
    root.switch_screen(Screen::Crawl);
    open_data_import(screen, window);
    if (!value.empty()) load_import_file(screen, value);
  } else if (key == "importrun") {
    run_data_import(screen);
  } else if (key == "ai-export-dialog") {
    resolve_with_ai_clicked(screen, window);
  } else if (key == "aiexport") {
    save_fix_package(screen, value);
  } else if (key == "fitcols") {
    // The side table on display takes the fit; the main grid gets it only when there is none.
    if (SideTableView* shown = view.side_tables()->shown()) shown->fit_columns();
    else view.grid()->fit_columns();
  } else {
    return false;
  }
  Q_EMIT screen.changed();
  view.render();
  return true;
}

}  // namespace quarnel::app::screens
