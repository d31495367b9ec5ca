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
  std::vector<std::string> values;
  auto list = css::parse_selector_list(expr);
  if (!list.ok()) {
    warnings.push_back("invalid CSS selector " + std::string(expr));
    return values;
  }
  for (const GumboNode* el : css::select_all(*list, document)) {
    if (has_attribute_name(attribute)) {
      if (const GumboAttribute* a = css::find_attribute(el, *attribute)) {
        values.emplace_back(core::text::trim_white_space(a->value));
      }
    } else {
      values.push_back(css::element_text(el));
    }
  }
  return values;
}

std::vector<std::string> extract_xpath(std::string_view html, std::string_view expr,
                                       const std::optional<std::string>& attribute,
                                       Warnings& warnings) {
  try {
    auto values = evaluate_xpath(html, expr, has_attribute_name(attribute) ? *attribute : "");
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
  const auto re = compile_custom_regex(pattern, warnings);
  if (!re) return {};
  return core::extract_regex_values(html, *re);
}

ExtractionOutcomes run_custom_extractors(const core::CrawlConfig& config,
                                         const GumboNode* document, std::string_view html,
                                         Warnings& warnings) {
  ExtractionOutcomes outcomes;
  for (const core::CustomExtractor& e : config.custom_extractors) {
    std::vector<std::string> values;
    switch (e.kind) {
      case core::ExtractorKind::css_path:
        values = extract_css(document, e.expr, e.attribute, warnings);
        break;
      case core::ExtractorKind::x_path:
        values = extract_xpath(html, e.expr, e.attribute, warnings);
        break;
      case core::ExtractorKind::regex:
        values = extract_regex(html, e.expr, warnings);
        break;
    }
    outcomes.insert_or_assign(e.name, std::move(values));
  }
  return outcomes;
}

}  // namespace quarnel::parse
