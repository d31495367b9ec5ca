// The user's custom searches and extractors, run on every HTML page. Rules
// are compiled again on every page, so a bad rule is reported on every page
// it meets; no rule ever stops a page. Problems come back as warning texts
// for the caller to log under the page's URL.
#pragma once

#include <gumbo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/config/custom_search.h"
#include "core/json/ordered_map.h"
#include "parse/extraction_budget.h"
#include "parse/rule_work.h"

namespace re2 {
class RE2;
}

namespace quarnel::parse {

// Extractor name -> extracted values, in the order names first occur; a
// later extractor of the same name replaces the earlier values in place.
using ExtractionOutcomes = core::json::OrderedMap<std::vector<std::string>>;

// Warning texts of one page, in the order they arose.
using Warnings = std::vector<std::string>;

// The search name -> rule met map of the page's HTML text. The lower-cased
// copy of the text is made once, and only when a plain search exists.
core::SearchOutcomes run_custom_searches(const core::CrawlConfig& config, std::string_view html,
                                         Warnings& warnings);
// The same within the page's `work` (parse/rule_work.h): a search it has no
// room for is left out of the map, with a warning, and the first one is
// recorded in `work`.
core::SearchOutcomes run_custom_searches(const core::CrawlConfig& config, std::string_view html,
                                         Warnings& warnings, RuleWork& work);

// One search: a regular expression is searched in `html` as written (one
// that does not compile is never met); a plain pattern is found when its
// lower-case form occurs in `lowered_html`, an empty one never. Met when
// found equals must_contain.
bool search_matches(const core::CustomSearch& search, std::string_view html,
                    std::string_view lowered_html, Warnings& warnings);
// The same within `work`; none when it had no room for the search.
std::optional<bool> search_matches(const core::CustomSearch& search, std::string_view html,
                                   std::string_view lowered_html, Warnings& warnings, RuleWork& work);

// The extractor name -> values map: CSS on the parsed `document`, XPath and
// regular expressions on `html` (the text the document was parsed from).
// All of them share one ExtractionBudget: a list the budget cut warns
// "extractor {name}: values cut to the page's extraction budget".
ExtractionOutcomes run_custom_extractors(const core::CrawlConfig& config,
                                         const GumboNode* document, std::string_view html,
                                         Warnings& warnings);
// The same within the page's `work`: an extractor that runs out of it, and
// every one after, ends its list with the cut mark, with a warning, and the
// first one is recorded in `work`. `done_with_document`, when given, is
// called once no CSS extractor is left to run (before the first of the
// XPath and regex ones after the last CSS one, or at the end): the caller
// frees the tree there, so that the XPath engine's own tree of the page is
// never built while it is held.
ExtractionOutcomes run_custom_extractors(const core::CrawlConfig& config,
                                         const GumboNode* document, std::string_view html,
                                         Warnings& warnings, RuleWork& work,
                                         const std::function<void()>& done_with_document = {});

// Each extractor below keeps within `budget`, which the page's extractors
// share (a fresh one when none is given).

// Per matched element in document order: the attribute's value trimmed
// (elements without it add nothing) or, without an attribute name, the
// element's text collapsed, empty included. An invalid selector warns
// "invalid CSS selector {expr}" and yields nothing.
std::vector<std::string> extract_css(const GumboNode* document, std::string_view expr,
                                     const std::optional<std::string>& attribute,
                                     Warnings& warnings);
std::vector<std::string> extract_css(const GumboNode* document, std::string_view expr,
                                     const std::optional<std::string>& attribute,
                                     Warnings& warnings, ExtractionBudget& budget);

// See evaluate_xpath; a failure warns "xpath {expr} failed: {error}", an
// internal failure "xpath {expr} panicked", and yields nothing.
std::vector<std::string> extract_xpath(std::string_view html, std::string_view expr,
                                       const std::optional<std::string>& attribute,
                                       Warnings& warnings);
std::vector<std::string> extract_xpath(std::string_view html, std::string_view expr,
                                       const std::optional<std::string>& attribute,
                                       Warnings& warnings, ExtractionBudget& budget);

// Per non-overlapping match: group 1 when the pattern has it and it took
// part, else the whole match; trimmed, empty values kept.
std::vector<std::string> extract_regex(std::string_view html, std::string_view pattern,
                                       Warnings& warnings);
std::vector<std::string> extract_regex(std::string_view html, std::string_view pattern,
                                       Warnings& warnings, ExtractionBudget& budget);

// The pattern with the engine's defaults and an 8 MiB compiled-size limit,
// or null after the warning "invalid regex {pattern}: {error}".
std::unique_ptr<re2::RE2> compile_custom_regex(std::string_view pattern, Warnings& warnings);

}  // namespace quarnel::parse
