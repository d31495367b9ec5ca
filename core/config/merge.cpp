#include "core/config/merge.h"

#include "core/json/value_changes.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quarnel::core {
namespace {

constexpr std::string_view kRecord = "CrawlConfig";

std::string unknown_keys_message(const std::vector<std::string_view>& unknown,
                                 const json::Object& working) {
  std::vector<std::string_view> valid;
  valid.reserve(working.size());
  for (const json::Member& m : working) valid.push_back(m.key);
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

}  // namespace

Result<CrawlConfig, std::string> merge_partial_config(const CrawlConfig& base,
                                                      const json::Object& partial) {
  json::Object working = crawl_config_to_object(base);

  std::vector<std::string_view> unknown;
  for (const json::Member& m : partial) {
    if (!working.contains(m.key)) unknown.push_back(m.key);
  }
  if (!unknown.empty()) return fail(unknown_keys_message(unknown, working));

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
