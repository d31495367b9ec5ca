// The declarations of the command groups, one builder per group of
// commands; grammar.cpp mounts them in the command list's order.
#pragma once

#include <vector>

#include "cli/arg_spec.h"

namespace quarnel::cli::grammar {

// The three help texts of the crawl positional.
inline constexpr std::string_view kCrawlHelpLong =
    "Crawl file (.quarnel) or id (see `crawls list`; `latest` = newest)";
inline constexpr std::string_view kCrawlHelpShort = "Crawl file (.quarnel) or id";

std::vector<ArgSpec> export_opts_args();  // shared by `crawl` and `schedule add`
CommandSpec crawl_command();
CommandSpec mirror_command();
CommandSpec export_command();
CommandSpec bulk_export_command();
CommandSpec report_command();
CommandSpec sitemap_command();
CommandSpec issues_command();
CommandSpec urls_command();
CommandSpec compare_command();
CommandSpec ngrams_command();
CommandSpec grade_command();
CommandSpec filters_command();
CommandSpec serp_command();
CommandSpec import_data_command();
CommandSpec logs_command();
CommandSpec schedule_command();
CommandSpec run_schedule_command();
CommandSpec serve_command();
CommandSpec cards_command();
CommandSpec crawls_command();
CommandSpec profiles_command();
CommandSpec accepted_command();
CommandSpec plugins_command();
CommandSpec chromium_command();

template <class T>
std::vector<T> concat(std::vector<T> a, std::vector<T> b) {
  for (T& x : b) a.push_back(std::move(x));
  return a;
}

}  // namespace quarnel::cli::grammar
