/*
 * Runs a page's configured searches and extractors over its HTML and turns their failures into
 * warning texts. Searches yield a yes or no by name, extractors a list of values by name. The
 * overloads without a RuleWork or ExtractionBudget build a fresh one and forward to the full
 * version. In a full run one RuleWork is charged by rule after rule, so the order of the
 * configuration decides which rules still find room. Extractors also share an ExtractionBudget
 * built on that work, which limits the values kept.
 */
#include "parse/custom_extraction.h"

#include <re2/re2.h>

#include <exception>

#include "core/config/regex_extractor.h"
#include "core/text/unicode.h"
#include "parse/css/gumbo_node.h"
#include "parse/css/selector.h"
#include "parse/xpath_extractor.h"

namespace quarnel::parse {
namespace {

// Handed to RE2 as its max_mem: a pattern such as a{1000}{1000} passes it, fails to compile and is
// reported like a syntax error.
constexpr std::int64_t kMaxRegexBytes = 8 * 1024 * 1024;

// An empty attribute name counts as none, so the rule takes the element's text.
bool has_attribute_name(const std::optional<std::string>& attribute) {
  return attribute.has_value() && !attribute->empty();
}

// The first rule that ran out of the page's work is recorded, with a
// warning; the rules after it, which had no room at all, only with theirs.
void note_stopped(RuleWork& work, std::string rule, Warnings& warnings) {
  // Must be read before the call below, which fills in stopped(); read afterwards, no rule would
  // look like the first.
  const bool first = !work.stopped();
  work.note_stopped(rule);
  warnings.push_back(first ? *work.stopped() : rule + ": not run, the page's limit was reached");
}

}  // namespace

std::unique_ptr<re2::RE2> compile_custom_regex(std::string_view pattern, Warnings& warnings) {
  re2::RE2::Options options;
  // Keeps RE2 from logging the error itself; it reaches the caller through the warning instead.
  options.set_log_errors(false);
  options.set_max_mem(kMaxRegexBytes);
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) {
    warnings.push_back("invalid regex " + std::string(pattern) + ": " + re->error());
    return nullptr;
  }
  return re;
}

bool search_matches(const core::CustomSearch& search, std::string_view html,
                    std::string_view lowered_html, Warnings& warnings) {
  RuleWork work;
  // Without a caller's work there is no third state: a search that found no room counts as not
  // met.
  return search_matches(search, html, lowered_html, warnings, work).value_or(false);
}

std::optional<bool> search_matches(const core::CustomSearch& search, std::string_view html,
                                   std::string_view lowered_html, Warnings& warnings, RuleWork& work) {
  bool found = false;
  if (search.is_regex) {
    const auto re = compile_custom_regex(search.pattern, warnings);
    // Returns before the comparison with must_contain. Falling through with found false would make
    // a broken pattern count as met whenever must_contain is false.
    if (!re) return false;
    // The scan is paid for before it starts, and a refusal gives nullopt, which the caller must
    // keep apart from false.
    if (!work.spend_scan(html.size())) return std::nullopt;
    found = re2::RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), *re);
  } else if (!search.pattern.empty()) {
    if (!work.spend_scan(lowered_html.size())) return std::nullopt;
    found = lowered_html.find(core::text::to_lower(search.pattern)) != std::string_view::npos;
  }
  // Found with must_contain true, or not found with it false, is met. An empty plain pattern is
  // never found, so it is met just when must_contain is false.
  return found == search.must_contain;
}

core::SearchOutcomes run_custom_searches(const core::CrawlConfig& config, std::string_view html,
                                         Warnings& warnings) {
  RuleWork work;
  return run_custom_searches(config, html, warnings, work);
}

core::SearchOutcomes run_custom_searches(const core::CrawlConfig& config, std::string_view html,
                                         Warnings& warnings, RuleWork& work) {
  core::SearchOutcomes outcomes;
  std::string lowered;
  for (const core::CustomSearch& s : config.custom_searches) {
    if (!s.is_regex) {
      // Lowering is charged as a scan of its own, on top of the one each plain search pays: two
      // plain searches pay for three. The first plain search settles the need, hence the break.
      if (work.spend_scan(html.size())) lowered = core::text::to_lower(html);
      break;
    }
  }
  for (const core::CustomSearch& s : config.custom_searches) {
    // A search the page's work has no room for has no result: neither met
    // nor failed.
    const std::optional<bool> met = work.exhausted() ? std::nullopt : search_matches(s, html, lowered, warnings, work);
    if (!met) {
      note_stopped(work, "custom search " + s.name, warnings);
      // Nothing is inserted, so a result already stored under the same name stays.
      continue;
    }
    outcomes.insert_or_assign(s.name, *met);
  }
  return outcomes;
}

std::vector<std::string> extract_css(const GumboNode* document, std::string_view expr,
                                     const std::optional<std::string>& attribute,
                                     Warnings& warnings) {
  ExtractionBudget budget;
  return extract_css(document, expr, attribute, warnings, budget);
}

std::vector<std::string> extract_css(const GumboNode* document, std::string_view expr,
                                     const std::optional<std::string>& attribute,
                                     Warnings& warnings, ExtractionBudget& budget) {
  std::vector<std::string> values;
  auto list = css::parse_selector_list(expr);
  if (!list.ok()) {
    warnings.push_back("invalid CSS selector " + std::string(expr));
    return values;
  }
  const std::vector<const GumboNode*> matched = css::select_all(*list, document, budget.work());
  for (const GumboNode* el : matched) {
    const GumboAttribute* a = nullptr;
    // Elements lacking the attribute are skipped before the room check, so they cannot close a
    // full list that lost nothing. Without an attribute name, a stays null, which selects the text
    // branch below.
    if (has_attribute_name(attribute) && !(a = css::find_attribute(el, *attribute))) continue;
    // Tested only once another value is due: a list that exactly fills the budget gets no cut
    // mark, and one more match adds it.
    if (!budget.has_room()) {
      budget.close(values);
      break;
    }
    if (a) {
      budget.add_text(values, core::text::trim_white_space(a->value));
    } else {
      // Only as much of the text as the value may hold is gathered: each
      // of many nested matches would otherwise copy all the text below it.
      core::text::CollapsedText text(budget.value_bytes());
      const bool whole = css::gather_element_text(el, text, budget.visits_left());
      // The text is incomplete for either of two reasons: it reached the byte limit, or the walk
      // used up the visits left.
      const bool cut = text.cut() || !whole;
      budget.add(values, text.take(), cut);
    }
  }
  // The selector ran out of the page's work: the elements after are unknown.
  if (budget.work().exhausted() && (values.empty() || values.back() != core::kExtractionCutMark)) budget.close(values);
  return values;
}

std::vector<std::string> extract_xpath(std::string_view html, std::string_view expr,
                                       const std::optional<std::string>& attribute,
                                       Warnings& warnings) {
  ExtractionBudget budget;
  return extract_xpath(html, expr, attribute, warnings, budget);
}

std::vector<std::string> extract_xpath(std::string_view html, std::string_view expr,
                                       const std::optional<std::string>& attribute,
                                       Warnings& warnings, ExtractionBudget& budget) {
  // Exceptions of every type end here, so one failing expression cannot keep the rules after it
  // from running.
  try {
    auto values = evaluate_xpath(html, expr, has_attribute_name(attribute) ? *attribute : "", budget);
    if (!values.ok()) {
      warnings.push_back("xpath " + std::string(expr) + " failed: " + values.error());
      return {};
    }
    return std::move(values).value();
  } catch (...) {
    warnings.push_back("xpath " + std::string(expr) + " panicked");
    return {};
  }
}

std::vector<std::string> extract_regex(std::string_view html, std::string_view pattern,
                                       Warnings& warnings) {
  ExtractionBudget budget;
  return extract_regex(html, pattern, warnings, budget);
}

std::vector<std::string> extract_regex(std::string_view html, std::string_view pattern,
                                       Warnings& warnings, ExtractionBudget& budget) {
  std::vector<std::string> values;
  const auto re = compile_custom_regex(pattern, warnings);
  // A pattern that does not compile gives an empty list without the cut mark, unlike the refused
  // scan below.
  if (!re) return values;
  if (!budget.work().spend_scan(html.size())) {
    budget.close(values);
    return values;
  }
  // The search stops where the budget does: a pattern that matches the
  // empty string would otherwise give a value for every byte of the page.
  core::for_each_regex_value(html, *re, [&](std::string_view value) {
    // Each search may have read to the end of the page: the clock bounds
    // how many more there are.
    if (!budget.has_room() || !budget.work().spend_search(0)) {
      // Reached only with a further match in hand, so the mark stands for at least one value left
      // out. Returning false ends the search.
      budget.close(values);
      return false;
    }
    budget.add_text(values, value);
    return true;
  });
  return values;
}

ExtractionOutcomes run_custom_extractors(const core::CrawlConfig& config,
                                         const GumboNode* document, std::string_view html,
                                         Warnings& warnings) {
  RuleWork work;
  return run_custom_extractors(config, document, html, warnings, work);
}

ExtractionOutcomes run_custom_extractors(const core::CrawlConfig& config,
                                         const GumboNode* document, std::string_view html,
                                         Warnings& warnings, RuleWork& work,
                                         const std::function<void()>& done_with_document) {
  ExtractionOutcomes outcomes;
  ExtractionBudget budget(work);
  const auto& rules = config.custom_extractors;
  // Counts the CSS rules still to run. For XPath, CSS, XPath, regex it starts at 1, drops to 0 on
  // the second turn, and the tree is released at the start of the third.
  std::size_t css_left = 0;
  for (const core::CustomExtractor& e : rules) css_left += e.kind == core::ExtractorKind::css_path ? 1 : 0;
  bool released = false;
  // May be called repeatedly: the flag lets the callback run once. The pointer is cleared first
  // because the callback may free the tree.
  auto release = [&] {
    if (released) return;
    released = true;
    document = nullptr;
    if (done_with_document) done_with_document();
  };
  for (const core::CustomExtractor& e : rules) {
    // Checked before the decrement, so the last CSS rule still has its document.
    if (css_left == 0) release();
    if (e.kind == core::ExtractorKind::css_path) --css_left;
    std::vector<std::string> values;
    // A rule that is not run still gets an entry, holding the mark, so it differs from one that
    // matched nothing.
    if (work.exhausted()) {
      budget.close(values);
    } else {
      switch (e.kind) {
        case core::ExtractorKind::css_path:
          values = extract_css(document, e.expr, e.attribute, warnings, budget);
          break;
        case core::ExtractorKind::x_path:
          values = extract_xpath(html, e.expr, e.attribute, warnings, budget);
          break;
        case core::ExtractorKind::regex:
          values = extract_regex(html, e.expr, warnings, budget);
          break;
      }
    }
    const bool cut = budget.take_cut();
    // Exhausted work takes precedence over a cut, so a rule gets one of these two warnings, not
    // both.
    if (work.exhausted()) {
      note_stopped(work, "extractor " + e.name, warnings);
    } else if (cut) {
      warnings.push_back("extractor " + e.name + ": values cut to the page's extraction budget");
    }
    outcomes.insert_or_assign(e.name, std::move(values));
  }
  // Needed when the last rule is a CSS one or there are no rules, as the loop then never releases.
  release();
  return outcomes;
}

}  // namespace quarnel::parse
