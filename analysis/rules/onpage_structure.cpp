// Performance measured in the browser, HTML structure and size, the user's
// custom searches, extractors and scripts, and AI readiness (GEO).
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "analysis/rules/onpage_pass.h"
#include "analysis/text_functions.h"
#include "core/config/crawl_enums.h"
#include "core/records/page_cut.h"

namespace quarnel::analysis {
namespace {

// 15 * 1024 * 1024 is 15728640 bytes. The rule using it compares with <=, so a page of exactly
// that size raises nothing and 15728641 is the first size that does.
constexpr std::uint64_t kGooglebotLimitBytes = 15 * 1024 * 1024;

// Holds references only, so it must not outlive the page it was made from. perf refers into the
// page's optional metrics, so build it only after checking that they are present.
struct PerfFacts {
  const RuleContext& context;
  const core::PerfMetrics& perf;
};

// Rounds to one decimal for display only; the rules compare the raw milliseconds. 4000 and 4001
// both print as "4.0 s" yet raise different findings.
std::string seconds(std::uint64_t ms) { return fmt::format("{:.1f} s", static_cast<double>(ms) / 1000.0); }

// Requires lcp_ms to hold a value, which both calling rules check before they get here. The
// element is optional and leaves no trace in the text when absent.
std::string lcp_detail(const core::PerfMetrics& perf) {
  std::string element = perf.lcp_element ? fmt::format(" ({})", *perf.lcp_element) : "";
  return fmt::format("LCP {}{}", seconds(*perf.lcp_ms), element);
}

// Every vital is optional, and one that was not measured passes its rules. The poor and
// needs_improvement rules of a vital split its range without overlap, so one figure raises at most
// one of the two. Change a boundary in both rules together, or a gap or a double finding appears.
constexpr Rule<PerfFacts> kPerfRules[] = {
    {"performance.lcp_poor",
     [](const PerfFacts& f) {
       if (!f.perf.lcp_ms || *f.perf.lcp_ms <= 4000) return pass();
       return raise(lcp_detail(f.perf));
     }},
    {"performance.lcp_needs_improvement",
     [](const PerfFacts& f) {
       // The upper end belongs to this rule: 4000 is raised here and 4001 by lcp_poor, while 2500
       // passes both.
       if (!f.perf.lcp_ms || *f.perf.lcp_ms > 4000 || *f.perf.lcp_ms <= 2500) return pass();
       return raise(lcp_detail(f.perf));
     }},
    {"performance.cls_poor",
     [](const PerfFacts& f) {
       // Written as a negated "greater than" so that a NaN, for which every comparison is false,
       // passes instead of being raised. The next rule does the same with 0.1.
       if (!f.perf.cls || !(*f.perf.cls > 0.25)) return pass();
       return raise(fmt::format("CLS {:.3f}", *f.perf.cls));
     }},
    {"performance.cls_needs_improvement",
     [](const PerfFacts& f) {
       if (!f.perf.cls || *f.perf.cls > 0.25 || !(*f.perf.cls > 0.1)) return pass();
       return raise(fmt::format("CLS {:.3f}", *f.perf.cls));
     }},
    {"performance.tbt_poor",
     [](const PerfFacts& f) {
       if (!f.perf.tbt_ms || *f.perf.tbt_ms <= 600) return pass();
       return raise(fmt::format("TBT {} ms", *f.perf.tbt_ms));
     }},
    {"performance.tbt_needs_improvement",
     [](const PerfFacts& f) {
       // 200 passes, 201 to 600 are raised here, and 601 goes to tbt_poor.
       if (!f.perf.tbt_ms || *f.perf.tbt_ms > 600 || *f.perf.tbt_ms <= 200) return pass();
       return raise(fmt::format("TBT {} ms", *f.perf.tbt_ms));
     }},
    {"performance.fcp_slow",
     [](const PerfFacts& f) {
       if (!f.perf.fcp_ms || *f.perf.fcp_ms <= 3000) return pass();
       return raise(fmt::format("FCP {}", seconds(*f.perf.fcp_ms)));
     }},
    {"performance.page_weight_large",
     [](const PerfFacts& f) {
       const std::uint64_t kb = f.context.thresholds().page_weight_kb;
       // A limit too large to multiply never raises.
       if (kb > std::numeric_limits<std::uint64_t>::max() / 1024) return pass();
       // Scales the limit up instead of dividing the weight, because division would drop the
       // remainder. With a limit of 3000 KB, 3072001 bytes is over by one byte and is raised,
       // although the detail then reads "3000 KB".
       if (kb * 1024 >= f.perf.transfer_bytes) return pass();
       return raise(fmt::format("{} KB", f.perf.transfer_bytes / 1024));
     }},
    {"performance.too_many_requests",
     [](const PerfFacts& f) {
       // The limit itself is allowed; only a higher count is raised.
       if (f.perf.request_count <= f.context.thresholds().max_requests) return pass();
       return raise(fmt::format("{} requests", f.perf.request_count));
     }},
};

struct StructureFacts {
  const RuleContext& context;
  const core::PageData& data;
};

// The two missing rules stay silent on a page that was cut short, since the element may lie behind
// the cut. missing_head also needs has_head to be false, so a zero count alone is not enough. The
// multiple rules need no such test: what has been counted stays true whatever the cut hides.
constexpr Rule<StructureFacts> kStructureRules[] = {
    {"validation.missing_head",
     [](const StructureFacts& f) { return raise_if(f.data.head_count == 0 && !f.data.has_head && !core::cut_short(f.data)); }},
    {"validation.multiple_head",
     [](const StructureFacts& f) {
       if (f.data.head_count <= 1) return pass();
       return raise(fmt::format("{} <head> elements", f.data.head_count));
     }},
    {"validation.missing_body", [](const StructureFacts& f) { return raise_if(f.data.body_count == 0 && !core::cut_short(f.data)); }},
    {"validation.multiple_body",
     [](const StructureFacts& f) {
       if (f.data.body_count <= 1) return pass();
       return raise(fmt::format("{} <body> elements", f.data.body_count));
     }},
    {"validation.head_elements_outside_head",
     [](const StructureFacts& f) { return raise_list(f.data.elements_outside_head); }},
    {"validation.html_over_15mb",
     [](const StructureFacts& f) {
       const core::FetchResult& fetch = f.context.page.fetch;
       // Takes the larger figure because the body held may be shorter than the size recorded for
       // it. The explicit template argument lets std::max compare two values whose types may
       // differ.
       const std::uint64_t size = std::max<std::uint64_t>(fetch.body.size(), fetch.size_bytes);
       if (size <= kGooglebotLimitBytes) return pass();
       return raise(fmt::format("{} bytes", size));
     }},
};

// The lists hold views, not copies, of names owned by the configuration and the page data, so both
// must outlive this object.
struct CustomFacts {
  std::vector<std::string_view> met;
  std::vector<std::string_view> failed;
  std::vector<std::string_view> extracted;
  std::vector<std::string_view> not_extracted;
  std::vector<std::string_view> scripts_with_value;
  std::vector<std::string_view> scripts_empty;
};

// Sorts each result into one of two lists up front, so that the rules below only have to print a
// list. With searches "price" and "absent" configured, and results price = false and legacy =
// true, met becomes "legacy" and failed becomes "price".
CustomFacts custom_facts(const RuleContext& context, const core::PageData& data) {
  CustomFacts f;
  for (const core::CustomSearch& search : context.config.custom_searches) {
    const bool* result = data.custom_search.find(search.name);
    // A configured search without a recorded result was not judged on this page, so it counts
    // neither as met nor as failed.
    if (result == nullptr) continue;
    (*result ? f.met : f.failed).push_back(search.name);
  }
  // Results of rules the configuration no longer names still count as met.
  for (const auto& [name, met] : data.custom_search) {
    // An unmet result whose search is no longer configured is dropped here and never reaches
    // failed. A name already listed is not added twice.
    if (!met || std::find(f.met.begin(), f.met.end(), name) != f.met.end()) continue;
    const auto& searches = context.config.custom_searches;
    // Configured names were settled by the first loop, so only leftovers may pass this point.
    if (std::any_of(searches.begin(), searches.end(), [&](const auto& s) { return s.name == name; })) {
      continue;
    }
    f.met.push_back(name);
  }
  for (const auto& [name, values] : data.custom_extraction) {
    // One non-blank value is enough: "" and "A1" together count as extracted. An extractor with no
    // values at all falls on the empty side, as any_of is false for an empty range.
    const bool has_value = std::any_of(values.begin(), values.end(),
                                       [](const std::string& v) { return !is_blank(v); });
    (has_value ? f.extracted : f.not_extracted).push_back(name);
  }
  for (const auto& [name, result] : data.custom_js) {
    // A script that failed leaves its message as the result, so text starting with exactly "error:
    // " counts as empty, just like a blank result.
    const bool empty = is_blank(result) || std::string_view(result).starts_with("error: ");
    (empty ? f.scripts_empty : f.scripts_with_value).push_back(name);
  }
  return f;
}

// All but custom_search.failed are plain filters, raised so that the
// filters find the page.
constexpr Rule<CustomFacts> kCustomRules[] = {
    {"custom_search.match", [](const CustomFacts& f) { return raise_list(f.met); }},
    {"custom_search.failed", [](const CustomFacts& f) { return raise_list(f.failed); }},
    {"custom_extraction.has_value", [](const CustomFacts& f) { return raise_list(f.extracted); }},
    {"custom_js.has_value", [](const CustomFacts& f) { return raise_list(f.scripts_with_value); }},
    {"custom_js.empty", [](const CustomFacts& f) { return raise_list(f.scripts_empty); }},
    {"custom_extraction.empty", [](const CustomFacts& f) { return raise_list(f.not_extracted); }},
};

struct GeoFacts {
  const RuleContext& context;
  const core::PageData& data;
};

// Plain filters, raised for every page so that the filters find it.
constexpr Rule<GeoFacts> kGeoFilterRules[] = {
    {"geo.has_tables", [](const GeoFacts& f) { return raise_if(f.data.tables > 0); }},
    {"geo.has_lists", [](const GeoFacts& f) { return raise_if(f.data.lists > 0); }},
};

// Indexable content pages of at least geo_toc_min_words words.
constexpr Rule<GeoFacts> kGeoContentRules[] = {
    {"geo.no_toc",
     [](const GeoFacts& f) {
       // A single in-page link is enough to pass. On a cut page the links may lie in the hidden
       // part, so nothing is said.
       if (f.data.toc_links != 0 || core::cut_short(f.data)) return pass();
       return raise(fmt::format("{} words, no in-page anchors", f.data.word_count));
     }},
    {"geo.few_h2",
     [](const GeoFacts& f) {
       // Blank headings do not count, so "a", " " and "b" give 2.
       const std::size_t h2 = count_non_blank(f.data.h2);
       if (h2 >= f.context.thresholds().geo_min_h2 || core::cut_short(f.data)) return pass();
       return raise(fmt::format("{} H2 headings", h2));
     }},
};

}  // namespace

// The order of the checks matters: external pages leave first, then pages without metrics, so
// page.perf surely holds a value when it is dereferenced for the rules.
void check_performance_rules(RuleContext& context, const core::PageData&) {
  const core::PageRecord& page = context.page;
  if (!page.is_internal) return;
  if (!page.perf) {
    // A plain filter, raised so that the filter finds the page.
    const bool measured = context.config.render == core::RenderMode::java_script &&
                          context.config.measure_performance;
    // Missing metrics are worth a finding only if the crawl was set to take them and the page
    // answered 200. A text-only crawl or a 404 leaves without one.
    if (measured && page.fetch.status == 200) push_finding(context, "performance.not_measured");
    return;
  }
  run_rules<PerfFacts>(context, PerfFacts{context, *page.perf}, kPerfRules);
}

void check_structure_rules(RuleContext& context, const core::PageData& data) {
  run_rules<StructureFacts>(context, StructureFacts{context, data}, kStructureRules);
}

void check_custom_rules(RuleContext& context, const core::PageData& data) {
  // The temporary facts live until the end of this full expression, so the lists stay valid while
  // the rules run.
  run_rules<CustomFacts>(context, custom_facts(context, data), kCustomRules);
}

// The filter rules run before the indexability check, so a non-indexable page with a table still
// gets geo.has_tables. The date rules come last and depend on indexability but not on the word
// count.
void check_geo_rules(RuleContext& context, const core::PageData& data) {
  const GeoFacts facts{context, data};
  run_rules<GeoFacts>(context, facts, kGeoFilterRules);
  if (context.page.indexability == core::Indexability::non_indexable) return;
  // The minimum is inclusive: with a minimum of 300, a page of 299 words skips these rules and one
  // of 300 words is judged.
  if (data.word_count >= context.thresholds().geo_toc_min_words) {
    run_rules<GeoFacts>(context, facts, kGeoContentRules);
  }
  check_content_date_rules(context, data);
}

}  // namespace quarnel::analysis
