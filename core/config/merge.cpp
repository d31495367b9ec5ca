#include "core/config/merge.h"

#include "core/json/value_changes.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace quarnel::core {
namespace {

constexpr std::string_view kRecord = "CrawlConfig";

std::string unknown_keys_message(const std::vector<std::string>& unknown, const json::Object& working,
                                 const std::string& prefix) {
  std::vector<std::string> valid;
  valid.reserve(working.size());
  for (const json::Member& m : working) valid.push_back(prefix + m.key);
  std::sort(valid.begin(), valid.end());
  std::string out = "unknown ";
  out += kRecord;
  out += " field(s): ";
  for (std::size_t i = 0; i < unknown.size(); ++i) {
    if (i > 0) out += ", ";
    out += unknown[i];
  }
  out += ". Valid fields: ";
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if (i > 0) out += ", ";
    out += valid[i];
  }
  return out;
}

// The keys of `given` that its record in `working` does not hold, at every
// depth the merge meets key by key ("thresholds.title_max_char"), the
// outer record's first: the reader skips a key it does not know, so one
// misspelt would be answered as saved and change nothing. A record given
// whole in place of another kind (`auth` of another `type`) is left to
// the reader, which knows that kind's keys.
std::optional<std::string> refused_keys(const json::Object& working, const json::Object& given,
                                        const std::string& prefix) {
  std::vector<std::string> unknown;
  for (const json::Member& m : given) {
    if (!working.contains(m.key)) unknown.push_back(prefix + m.key);
  }
  if (!unknown.empty()) return unknown_keys_message(unknown, working, prefix);
  for (const json::Member& m : given) {
    const json::Value& in_working = *working.find(m.key);
    if (!json::same_record(in_working, m.value)) continue;
    if (auto refused = refused_keys(in_working.as_object(), m.value.as_object(), prefix + m.key + ".")) {
      return refused;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<CrawlConfig, std::string> merge_partial_config(const CrawlConfig& base,
                                                      const json::Object& partial) {
  json::Object working = crawl_config_to_object(base);
  if (auto refused = refused_keys(working, partial, "")) return fail(std::move(*refused));

  // Merging in place keeps the record's key order, so of several bad
  // values the first in that order is the one reported.
  for (const json::Member& m : partial) json::merge_into(*working.find(m.key), m.value);

  auto merged = read_crawl_config_value(json::Value(std::move(working)));
  if (!merged) {
    std::string out = "invalid ";
    out += kRecord;
    out += " value: ";
    out += merged.error().message;
    return fail(std::move(out));
  }
  return std::move(*merged);
}

}  // namespace quarnel::core
