/*
 * Derives from a page record the facts the rules share and collects the findings they raise. The
 * constructor works out host, status and scheme before a rule runs, and push_finding then appends
 * to the list while a set of ids filters out repeats. The list helpers turn collected strings into
 * a verdict, an empty list being a pass.
 */
#include "analysis/rules/rule_context.h"

#include "analysis/redirect_chain.h"
#include "analysis/text_functions.h"
#include "core/text/ascii.h"
#include "core/url/url.h"

namespace quarnel::analysis {

// Page and configuration are kept by reference, so both must outlive the context.
RuleContext::RuleContext(const core::PageRecord& page, const core::CrawlConfig& config)
    : page_host(page_host_of(page.url)),
      page(page),
      config(config),
      effective_status(analysis::effective_status(page.fetch)),
      is_https(page.url.size() >= 8 && core::text::ascii_iequals(page.url.substr(0, 8), "https://")) {}

void push_finding(RuleContext& context, std::string_view id, std::optional<std::string> detail) {
  if (!context.raised_ids.emplace(id).second) return;
  context.findings.push_back(Finding{std::string(id), context.page.url, std::move(detail)});
}

std::optional<std::string> page_host_of(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed || !parsed->has_host() || parsed->hostname().empty()) return std::nullopt;
  // The parser lower-cases hosts and drops default ports already.
  std::string host = core::text::ascii_lower(parsed->hostname());
  if (!parsed->port().empty()) {
    host += ':';
    host += parsed->port();
  }
  return host;
}

Verdict raise_list(const std::vector<std::string>& items) {
  if (items.empty()) return pass();
  return raise(summarise_list(items));
}

Verdict raise_list(const std::vector<std::string_view>& items) {
  if (items.empty()) return pass();
  return raise(summarise_list(items));
}

std::optional<std::string_view> first_non_blank(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // The result is a view into `texts`, valid only while that vector stays unchanged.
    if (!is_blank(text)) return trim(text);
  }
  return std::nullopt;
}

std::size_t count_non_blank(const std::vector<std::string>& texts) {
  std::size_t n = 0;
  for (const std::string& text : texts) n += !is_blank(text);
  return n;
}

}  // namespace quarnel::analysis
