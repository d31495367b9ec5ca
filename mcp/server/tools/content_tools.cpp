// content_grade, ngrams, compare_crawls and serp_preview: read-only
// analyses over open crawls.
#include "analysis/serp_preview.h"
#include "mcp/params/analysis_answers.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/param_enums.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"

namespace quarnel::mcp {

namespace json = core::json;

Awaitable<ToolOutcome> handle_content_grade(McpServer& server, ContentGradeParams params) {
  auto grade = co_await server.service().content_grade(trimmed(params.crawl_id), params.url, params.keyword);
  if (!grade) co_return service_failure(std::move(grade).error());
  if (!*grade) co_return core::fail(params.url + " is not an HTML page of crawl " + params.crawl_id);
  co_return serialize_content_grade(**grade);
}

Awaitable<ToolOutcome> handle_ngrams(McpServer& server, NgramsParams params) {
  const std::string id = trimmed(params.crawl_id);
  const std::uint64_t min_n = params.min_n.value_or(1);
  const std::uint64_t max_n = params.max_n.value_or(3);
  if (min_n < 1 || min_n > max_n || max_n > 6) co_return core::fail(std::string("require 1 <= min_n <= max_n <= 6"));
  analysis::NgramOptions options;
  options.min_n = static_cast<std::uint32_t>(min_n);
  options.max_n = static_cast<std::uint32_t>(max_n);
  options.min_count = params.min_count.value_or(2);
  options.skip_stopwords = params.skip_stopwords.value_or(true);
  options.source = params.source ? to_system(*params.source) : analysis::NgramSource::text;
  const std::uint64_t limit = page_limit(params.limit, 50, 200);
  options.limit = limit;
  auto rows = co_await server.service().ngrams(id, params.urls.value_or(Texts{}), options);
  if (!rows) co_return service_failure(std::move(rows).error());
  json::Array entries;
  for (std::size_t i = 0; i < rows->size() && i < limit; ++i) {
    const analysis::NgramRow& row = (*rows)[i];
    entries.emplace_back(json::Object{{"ngram", row.ngram}, {"n", row.n}, {"count", row.count}, {"pages", row.pages}});
  }
  const std::uint64_t returned = entries.size();
  co_return json::Value(json::Object{{"crawl_id", id}, {"returned", returned}, {"ngrams", std::move(entries)}});
}

Awaitable<ToolOutcome> handle_compare_crawls(McpServer& server, CompareParams params) {
  const std::string older = trimmed(params.old_crawl_id);
  const std::string newer = trimmed(params.new_crawl_id);
  const std::uint64_t limit = page_limit(params.limit, 25, 200);
  auto diff = co_await server.service().compare_crawls(older, newer);
  if (!diff) co_return service_failure(std::move(diff).error());
  auto first = [limit](const std::vector<std::string>& urls) {
    json::Array out;
    for (std::size_t i = 0; i < urls.size() && i < limit; ++i) out.emplace_back(urls[i]);
    return out;
  };
  json::Array by_change;
  for (const auto& [field, count] : diff->counts) {
    by_change.emplace_back(json::Array{field, count ? json::Value(*count) : json::Value()});
  }
  json::Array changed;
  for (std::size_t i = 0; i < diff->changed.size() && i < limit; ++i) {
    json::Array changes;
    for (const service::UrlChangeRow& change : diff->changed[i].changes) {
      changes.emplace_back(json::Object{{"field", change.kind}, {"old", change.before}, {"new", change.after}});
    }
    changed.emplace_back(json::Object{{"url", diff->changed[i].url}, {"changes", std::move(changes)}});
  }
  const bool truncated = diff->new_urls.size() > limit || diff->removed_urls.size() > limit || diff->changed.size() > limit;
  // Beside a partial crawl the URLs only the other has are not known: left out.
  auto known = [](bool partial, json::Value value) { return partial ? json::Value() : std::move(value); };
  json::Object answer{
      {"old", older},
      {"new", newer},
      {"counts",
       json::Object{{"new_urls", known(diff->older_partial, static_cast<std::uint64_t>(diff->new_urls.size()))},
                    {"removed_urls", known(diff->newer_partial, static_cast<std::uint64_t>(diff->removed_urls.size()))},
                    {"changed", static_cast<std::uint64_t>(diff->changed.size())},
                    {"unchanged", diff->unchanged}}},
      {"by_change", std::move(by_change)},
      {"new_urls", known(diff->older_partial, first(diff->new_urls))},
      {"removed_urls", known(diff->newer_partial, first(diff->removed_urls))},
      {"changed", std::move(changed)},
      {"truncated", truncated},
  };
  // Which crawl of the pair is partial, and what that leaves out.
  if (std::string note = service::partial_comparison_note(*diff); !note.empty()) {
    answer.insert_or_assign("old_partial", diff->older_partial);
    answer.insert_or_assign("new_partial", diff->newer_partial);
    answer.insert_or_assign("note", std::move(note));
  }
  json::Value value = std::move(answer);
  trim_answer(value);
  co_return value;
}

Awaitable<ToolOutcome> handle_serp_preview(McpServer& server, SerpPreviewParams params) {
  // A text given, the empty one included, is previewed as it is; only one
  // not given comes from the page.
  std::optional<std::string> title = std::move(params.title);
  std::optional<std::string> description = std::move(params.description);
  std::string url = params.url.value_or("");
  if (params.crawl_id && params.page_url) {
    const std::string id = trimmed(*params.crawl_id);
    // Looked up exactly: a search by text would find every page under a
    // home page and could miss the page itself among the first rows.
    auto row = co_await server.service().url_row(id, *params.page_url);
    if (!row) co_return service_failure(std::move(row).error());
    // Only the internal HTML pages are previewed, as the URL grid lists them.
    const bool page = *row && (*row)->is_internal && (*row)->resource_type == core::ResourceType::html;
    if (!page) co_return core::fail(*params.page_url + " is not in crawl " + id);
    if (!title) title = (*row)->title;
    if (!description) description = (*row)->meta_desc;
    if (url.empty()) url = (*row)->url;
  }
  if (!title && !description) {
    co_return core::fail(std::string("give `title` and/or `description`, or `crawl_id` + `page_url`"));
  }
  const core::Thresholds defaults;
  co_return serialize_serp_preview(
      analysis::serp_preview(title.value_or(""), description.value_or(""), url, defaults));
}

}  // namespace quarnel::mcp
