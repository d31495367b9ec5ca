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

constexpr std::int64_t kMaxRegexBytes = 8 * 1024 * 1024;

bool has_attribute_name(const std::optional<std::string>& attribute) {
  return attribute.has_value() && !attribute->empty();
}

}  // namespace

std::unique_ptr<re2::RE2> compile_custom_regex(std::string_view pattern, Warnings& warnings) {
  re2::RE2::Options options;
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
  bool found = false;
  if (search.is_regex) {
    const auto re = compile_custom_regex(search.pattern, warnings);
    if (!re) return false;
    found = re2::RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), *re);
  } else if (!search.pattern.empty()) {
    found = lowered_html.find(core::text::to_lower(search.pattern)) != std::string_view::npos;
  }
  return found == search.must_contain;
}

core::SearchOutcomes run_custom_searches(const core::CrawlConfig& config, std::string_view html,
                                         Warnings& warnings) {
  core::SearchOutcomes outcomes;
  std::string lowered;
  for (const core::CustomSearch& s : config.custom_searches) {
    if (!s.is_regex) {
      lowered = core::text::to_lower(html);
      break;
    }
  }
  for (const core::CustomSearch& s : config.custom_searches) {
    outcomes.insert_or_assign(s.name, search_matches(s, html, lowered, warnings));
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
  for (const GumboNode* el : css::select_all(*list, document)) {
    const GumboAttribute* a = nullptr;
    if (has_attribute_name(attribute) && !(a = css::find_attribute(el, *attribute))) continue;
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
      const bool cut = text.cut() || !whole;
      budget.add(values, text.take(), cut);
    }
  }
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
  if (!re) return values;
  // The search stops where the budget does: a pattern that matches the
  // empty string would otherwise give a value for every byte of the page.
  core::for_each_regex_value(html, *re, [&](std::string_view value) {
    if (!budget.has_room()) {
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
  ExtractionOutcomes outcomes;
  ExtractionBudget budget;
  for (const core::CustomExtractor& e : config.custom_extractors) {
    std::vector<std::string> values;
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
    if (budget.take_cut()) warnings.push_back("extractor " + e.name + ": values cut to the page's extraction budget");
    outcomes.insert_or_assign(e.name, std::move(values));
  }
  return outcomes;
}

}  // namespace quarnel::parse
