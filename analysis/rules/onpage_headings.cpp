// Titles, meta description, meta keywords, H1 and H2 headings.
#include <fmt/format.h>

#include <algorithm>

#include "analysis/pixel_width.h"
#include "analysis/rules/onpage_pass.h"
#include "core/records/page_cut.h"
#include "analysis/text_functions.h"

namespace quarnel::analysis {
namespace {

// A text of the head measured as the limits want it.
struct Measured {
  std::optional<std::string_view> text;  // first non-blank, trimmed
  // Both sizes stay 0 when there is no text, so a rule must test `text` before it compares them;
  // otherwise a page without a title would also count as having one that is too short.
  std::uint64_t chars = 0;
  std::uint32_t px = 0;
};

// Blank entries are skipped and the first real one is measured: {"", " Shop "} gives "Shop" with 4
// characters. The text is a view, so the strings must outlive the result.
Measured measure(const std::vector<std::string>& texts, std::uint32_t font_px) {
  Measured m{first_non_blank(texts)};
  if (m.text) {
    m.chars = char_count(*m.text);
    m.px = pixel_width(*m.text, font_px);
  }
  return m;
}

// Compares the whole descriptor, so the spelling must be exactly the one stored with the page,
// such as "meta[name=description]".
bool has_element(const std::vector<std::string>& elements, std::string_view descriptor) {
  return std::find(elements.begin(), elements.end(), descriptor) != elements.end();
}

// Whether some element, trimmed, is longer than `max` characters.
bool any_longer_than(const std::vector<std::string>& texts, std::uint64_t max) {
  // Looks at each element and not just the first. A blank one trims to 0 characters and so cannot
  // exceed a limit.
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return char_count(trim(t)) > max; });
}

// Holds references and views into the page data and the thresholds, and must not outlive the check
// that builds it.
struct TitleFacts {
  const core::PageData& data;
  const core::Thresholds& limits;
  Measured title;
  std::optional<std::string_view> h1;
};

// Each entry pairs a finding id with a test that captures nothing and works from the facts alone.
// Limits are inclusive: with 25 to 65 characters allowed, 25 and 65 pass while 24 and 66 raise. A
// missing title is not reported on a cut page, since it may lie behind the cut.
constexpr Rule<TitleFacts> kTitleRules[] = {
    {"page_titles.missing", [](const TitleFacts& f) { return raise_if(!f.title.text && !core::cut_short(f.data)); }},
    {"page_titles.over_chars",
     [](const TitleFacts& f) {
       // Without the first test a missing title would be judged by a length of 0; absence belongs
       // to `page_titles.missing`.
       if (!f.title.text || f.title.chars <= f.limits.title_max_chars) return pass();
       return raise(fmt::format("{} characters", f.title.chars));
     }},
    {"page_titles.below_chars",
     [](const TitleFacts& f) {
       if (!f.title.text || f.title.chars >= f.limits.title_min_chars) return pass();
       return raise(fmt::format("{} characters", f.title.chars));
     }},
    {"page_titles.over_pixels",
     [](const TitleFacts& f) {
       if (!f.title.text || f.title.px <= f.limits.title_max_px) return pass();
       return raise(fmt::format("{} px", f.title.px));
     }},
    {"page_titles.below_pixels",
     [](const TitleFacts& f) {
       if (!f.title.text || f.title.px >= f.limits.title_min_px) return pass();
       return raise(fmt::format("{} px", f.title.px));
     }},
    {"page_titles.same_as_h1",
     [](const TitleFacts& f) { return raise_if(f.title.text && f.h1 && same_text(*f.h1, *f.title.text)); }},
    {"page_titles.multiple",
     [](const TitleFacts& f) {
       // Blank titles count here, so {" ", ""} is reported both as missing and as "2 titles".
       if (f.data.titles.size() <= 1) return pass();
       return raise(fmt::format("{} titles", f.data.titles.size()));
     }},
    {"page_titles.outside_head",
     [](const TitleFacts& f) { return raise_if(has_element(f.data.elements_outside_head, "title")); }},
};

struct DescriptionFacts {
  const core::PageData& data;
  const core::Thresholds& limits;
  Measured description;
};

// Same scheme as the title rules, with the description's own limits.
constexpr Rule<DescriptionFacts> kDescriptionRules[] = {
    {"meta_description.missing", [](const DescriptionFacts& f) { return raise_if(!f.description.text && !core::cut_short(f.data)); }},
    {"meta_description.over_chars",
     [](const DescriptionFacts& f) {
       if (!f.description.text || f.description.chars <= f.limits.desc_max_chars) return pass();
       return raise(fmt::format("{} characters", f.description.chars));
     }},
    {"meta_description.below_chars",
     [](const DescriptionFacts& f) {
       if (!f.description.text || f.description.chars >= f.limits.desc_min_chars) return pass();
       return raise(fmt::format("{} characters", f.description.chars));
     }},
    {"meta_description.over_pixels",
     [](const DescriptionFacts& f) {
       if (!f.description.text || f.description.px <= f.limits.desc_max_px) return pass();
       return raise(fmt::format("{} px", f.description.px));
     }},
    {"meta_description.below_pixels",
     [](const DescriptionFacts& f) {
       if (!f.description.text || f.description.px >= f.limits.desc_min_px) return pass();
       return raise(fmt::format("{} px", f.description.px));
     }},
    {"meta_description.multiple",
     [](const DescriptionFacts& f) {
       // Counts blank descriptions too: a good one followed by " " gives "2 descriptions".
       if (f.data.meta_descriptions.size() < 2) return pass();
       return raise(fmt::format("{} descriptions", f.data.meta_descriptions.size()));
     }},
    {"meta_description.outside_head",
     [](const DescriptionFacts& f) {
       return raise_if(has_element(f.data.elements_outside_head, "meta[name=description]"));
     }},
};

// A plain filter, raised so that the filter finds the page.
constexpr Rule<core::PageData> kKeywordsRules[] = {
    {"meta_keywords.missing",
     [](const core::PageData& d) { return raise_if(count_non_blank(d.meta_keywords) == 0 && !core::cut_short(d)); }},
    {"meta_keywords.multiple",
     [](const core::PageData& d) {
       // Two blank tags raise this finding and the missing one together, since only the latter
       // ignores blanks.
       if (d.meta_keywords.size() < 2) return pass();
       return raise(fmt::format("{} tags", d.meta_keywords.size()));
     }},
};

// Carries the counts of both levels because `h2.non_sequential` needs to know whether there is an
// H1.
struct HeadingFacts {
  const core::PageData& data;
  const core::Thresholds& limits;
  std::size_t non_blank_h1 = 0;
  std::size_t non_blank_h2 = 0;
};

constexpr Rule<HeadingFacts> kH1Rules[] = {
    // A page cut for its size or nesting may have its headings behind the cut.
    {"h1.missing", [](const HeadingFacts& f) { return raise_if(f.non_blank_h1 == 0 && !core::cut_short(f.data)); }},
    {"h1.over_chars",
     [](const HeadingFacts& f) { return raise_if(any_longer_than(f.data.h1, f.limits.h1_max_chars)); }},
    {"h1.multiple",
     [](const HeadingFacts& f) {
       // Blank headings do not help to reach two, but the evidence gives the number of all H1
       // elements: {"A", "", "B"} raises "3 H1s", while {"", "A", " "} passes.
       if (f.non_blank_h1 < 2) return pass();
       return raise(fmt::format("{} H1s", f.data.h1.size()));
     }},
};

// Several long headings still give one finding, as `h2.over_chars` asks whether there is any and
// not how many.
constexpr Rule<HeadingFacts> kH2Rules[] = {
    {"h2.missing", [](const HeadingFacts& f) { return raise_if(f.non_blank_h2 == 0 && !core::cut_short(f.data)); }},
    {"h2.over_chars",
     [](const HeadingFacts& f) { return raise_if(any_longer_than(f.data.h2, f.limits.h2_max_chars)); }},
    {"h2.multiple",
     [](const HeadingFacts& f) {
       // As for H1, two non-blank headings are needed and the number shown includes blank ones.
       if (f.non_blank_h2 < 2) return pass();
       return raise(fmt::format("{} H2s", f.data.h2.size()));
     }},
    {"h2.non_sequential",
     [](const HeadingFacts& f) { return raise_if(f.non_blank_h1 == 0 && f.non_blank_h2 > 0); }},
};

// The values are given in the order the fields are declared; the two counts have the same type, so
// swapping them would compile and mix up the levels.
HeadingFacts heading_facts(const RuleContext& context, const core::PageData& data) {
  return {data, context.thresholds(), count_non_blank(data.h1), count_non_blank(data.h2)};
}

}  // namespace

// The H1 is also the first non-blank one, so an empty H1 ahead of the real heading does not hide a
// title that repeats it.
void check_title_rules(RuleContext& context, const core::PageData& data) {
  const TitleFacts facts{data, context.thresholds(), measure(data.titles, kTitleFontPx),
                         first_non_blank(data.h1)};
  run_rules<TitleFacts>(context, facts, kTitleRules);
}

// Descriptions are measured at their own font size, so title widths do not carry over: an "m" is
// 16.66 px wide in a title, but 161 of them make 1743 px here, under 11 px each.
void check_description_rules(RuleContext& context, const core::PageData& data) {
  const DescriptionFacts facts{data, context.thresholds(),
                               measure(data.meta_descriptions, kDescriptionFontPx)};
  run_rules<DescriptionFacts>(context, facts, kDescriptionRules);
}

// These rules need no limits, so the page data itself serves as the facts.
void check_keywords_rules(RuleContext& context, const core::PageData& data) {
  run_rules<core::PageData>(context, data, kKeywordsRules);
}

void check_h1_rules(RuleContext& context, const core::PageData& data) {
  run_rules<HeadingFacts>(context, heading_facts(context, data), kH1Rules);
}

// Builds its own facts, so the H1 and H2 checks can run in either order or alone.
void check_h2_rules(RuleContext& context, const core::PageData& data) {
  run_rules<HeadingFacts>(context, heading_facts(context, data), kH2Rules);
}

}  // namespace quarnel::analysis
