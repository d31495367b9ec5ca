// Two small pieces the card and crawl tools call: the JSON object of one card
// property, and the test of a directory entry for a crawl file.
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/cards/card.h"
#include "core/json/value.h"

namespace quarnel::mcp {

// `key`, `value`, `evidence`, `status`, `class`, `source`, `proposed_by`
// (null when no proposer is recorded).
core::json::Value card_property_json(const core::CardProperty& property);

struct CrawlFileCandidate {
  std::filesystem::file_time_type last_write;
  std::filesystem::path path;
};

// A crawl file: a name whose extension (after its last full stop, which is
// not its first character) is exactly "quarnel"; `error` set means the
// listing could not read the entry, which is skipped.
std::optional<CrawlFileCandidate> crawl_file_candidate(const std::filesystem::directory_entry& entry,
                                                       std::error_code error = {});

}  // namespace quarnel::mcp
