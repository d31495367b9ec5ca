// The keyword grade: how well one crawled page covers one keyword. Twelve
// on-page checks, weighed into a score from 0 to 100, and a comparison with
// the similar pages of the crawl (internal pages whose text holds the
// keyword phrase): their median length and the phrases many of them use
// that this page lacks. Computed on demand; nothing is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "store/crawl_reader.h"

namespace quarnel::analysis {

enum class CheckStatus : std::uint8_t { pass, fail, skipped };
std::string_view check_status_name(CheckStatus status);  // "pass", "fail", "skipped"

struct GradeCheck {
  std::string id;
  CheckStatus status = CheckStatus::fail;
  std::uint8_t weight = 0;
  std::string detail;
  friend bool operator==(const GradeCheck&, const GradeCheck&) = default;
};

struct ContentGrade {
  std::string url;
  std::optional<std::string> keyword;  // none when no keyword with words was found
  std::uint8_t score = 0;
  std::vector<GradeCheck> checks;    // the twelve checks, or none without a keyword
  std::vector<std::string> related;  // up to 15 phrases of 1 to 3 words
  std::uint64_t peers = 0;           // similar pages found, at most 500
  friend bool operator==(const ContentGrade&, const ContentGrade&) = default;
};

// None when the crawl has no record for the URL or the record has no page
// data. Without a usable `keyword`, the page's stored main keyword is
// graded, else its main keyword from the title and H1.
store::StoreResult<std::optional<ContentGrade>> grade_page_for_keyword(
    store::CrawlReader& reader, const std::string& url, const std::optional<std::string>& keyword);

}  // namespace quarnel::analysis

namespace quarnel::core::json {

template <>
struct JsonEnum<analysis::CheckStatus> {
  static constexpr std::array<std::string_view, 3> names = {"pass", "fail", "skipped"};
};
template <>
struct JsonRecord<analysis::GradeCheck> {
  static RecordDesc<analysis::GradeCheck> describe();
};
template <>
struct JsonRecord<analysis::ContentGrade> {
  static RecordDesc<analysis::ContentGrade> describe();
};

}  // namespace quarnel::core::json
