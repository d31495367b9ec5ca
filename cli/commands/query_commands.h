// The query commands: urls, issues, filters, compare, ngrams, grade and the
// SERP preview.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "core/export_options/export_ids.h"

namespace quarnel::cli {

struct FilterInfo {
  std::string id;
  std::string filter;
  std::optional<std::string> kind;    // none for a filter that is no finding
  std::optional<std::string> impact;
  bool is_issue = false;
  std::string description;
};

struct FilterGroup {
  std::string tab;
  std::string label;
  std::vector<FilterInfo> filters;
};

// The catalogue entries of one tab, in catalogue order; only findings when
// `issues_only`.
std::vector<FilterInfo> filters_of_tab(core::Tab tab, bool issues_only);

Answer cmd_filters(const FiltersArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_issues(const IssuesArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_urls(const UrlsArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_compare(const CompareArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_ngrams(const NgramsArgs& args, const CliContext& context);
boost::asio::awaitable<Answer> cmd_grade(const GradeArgs& args, const CliContext& context);

// One CSV line with its line feed: a cell holding a quote, a comma or a line
// break is quoted, its quotes doubled.
std::string csv_line(const std::vector<std::string>& cells);
Answer cmd_serp(const SerpArgs& args, const CliContext& context);

}  // namespace quarnel::cli
