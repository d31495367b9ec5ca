// Choosing a stored crawl by the text of a CRAWL argument: "latest" or
// "last" for the newest, an exact name, or the one name that contains the
// text. Works on any list of entries with a `name` and a comparable
// `created`, in the order the service lists them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/cli_error.h"

namespace quarnel::cli {

inline constexpr std::string_view kNoCrawlsMessage =
    "there are no crawls in the data directory (run `quarnel-cli crawl ...` first, or pass a "
    ".quarnel file)";

template <class Entry>
core::Result<const Entry*, CliError> match_crawl(std::span<const Entry> entries,
                                                 std::string_view text) {
  if (entries.empty()) return core::fail(CliError::plain(std::string(kNoCrawlsMessage)));
  if (text == "latest" || text == "last") {
    const Entry* newest = &entries.front();
    // Among equal times the one listed later wins.
    for (const Entry& e : entries) {
      if (!(e.created < newest->created)) newest = &e;
    }
    return newest;
  }
  for (const Entry& e : entries) {
    if (e.name == text) return &e;
  }
  std::vector<const Entry*> candidates;
  for (const Entry& e : entries) {
    if (std::string_view(e.name).find(text) != std::string_view::npos) candidates.push_back(&e);
  }
  if (candidates.size() == 1) return candidates.front();
  const std::string quoted = "'" + std::string(text) + "'";
  if (candidates.empty()) {
    return core::fail(
        CliError::plain("no crawl matches " + quoted + " (see `quarnel-cli crawls list`)"));
  }
  std::string names;
  for (std::size_t i = 0; i < candidates.size() && i < 4; ++i) {
    if (i > 0) names += ", ";
    names += candidates[i]->name;
  }
  return core::fail(CliError::plain(quoted + " matches " + std::to_string(candidates.size()) +
                                    " crawls (" + names + "); be more specific"));
}

}  // namespace quarnel::cli
