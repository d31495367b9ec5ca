// Content, images, canonicals, and robots directives with refresh.
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "analysis/readability.h"
#include "analysis/redirect_chain.h"
#include "analysis/rules/onpage_pass.h"
#include "analysis/soft_404.h"
#include "analysis/text_functions.h"
#include "core/indexability/canonical_reading.h"
#include "core/indexability/self_refresh.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "fetch/header_text.h"
#include "parse/robots_directives.h"

namespace quarnel::analysis {
namespace {

// A size of exactly 1048576 bytes still passes; 1048577 is reported.
constexpr std::uint64_t kLargePageBytes = 1024 * 1024;
// A score of 30.0 falls in the difficult band and 50.0 in neither. The bands use the unrounded
// score, so 29.96 is very difficult although its detail reads "Flesch 30.0".
constexpr double kVeryDifficult = 30.0;
constexpr double kDifficult = 50.0;

std::uint64_t response_size(const core::FetchResult& fetch) {
  // Takes the larger of the bytes held and the size recorded, so a body shorter than its recorded
  // size is still judged by the latter.
  return std::max<std::uint64_t>(fetch.body.size(), fetch.size_bytes);
}

// English pages, and pages that name no language, are scored.
bool read_as_english(const std::optional<std::string>& lang) {
  if (!lang) return true;
  // "EN-gb" is scored. A lang that is present but blank is not the same as none: it trims to an
  // empty code, and the page is left unscored.
  const std::string code = core::text::ascii_lower(trim(*lang));
  return code.size() >= 2 && code.starts_with("en");
}

// Holds references to the context and the page data, so it must not outlive the rule run it is
// made for.
struct ContentFacts {
  const RuleContext& context;
  const core::PageData& data;
  std::uint64_t words = 0;
  std::optional<double> readability;
};

ContentFacts content_facts(const RuleContext& context, const core::PageData& data) {
  ContentFacts facts{context, data, data.word_count, std::nullopt};
  // A score already stored on the page is used before one is computed from the text. With another
  // language or no words the score stays empty, and both readability rules pass.
  if (read_as_english(data.lang) && facts.words > 0) {
    facts.readability =
        context.page.readability ? context.page.readability : flesch_reading_ease(*data.text_segmentation.of(data.text));
  }
  return facts;
}

constexpr Rule<ContentFacts> kContentRules[] = {
    {"content.low_content",
     [](const ContentFacts& f) {
       // A page cut for its size or nesting lost its words behind the cut.
       if (core::cut_short(f.data)) return pass();
       // The two word rules overlap: with a limit of 200, a page of 150 words raises low_content
       // only, and one of 80 words raises thin_content as well.
       if (f.words >= f.context.thresholds().low_content_words) return pass();
       return raise(fmt::format("{} words", f.words));
     }},
    {"content.thin_content",
     [](const ContentFacts& f) {
       if (core::cut_short(f.data)) return pass();
       if (f.words >= f.context.thresholds().low_content_words / 2) return pass();
       return raise(fmt::format("{} words", f.words));
     }},
    {"content.soft_404",
     [](const ContentFacts& f) {
       // A soft 404 is an error page served with status 200, so any other status passes.
       if (f.context.page.fetch.status != 200) return pass();
       return raise_if(looks_like_soft_404(first_non_blank(f.data.titles).value_or(""),
                                           first_non_blank(f.data.h1).value_or(""), f.data.text,
                                           f.words));
     }},
    {"content.lorem_ipsum", [](const ContentFacts& f) { return raise_if(has_placeholder_text(f.data.text)); }},
    {"content.readability_very_difficult",
     [](const ContentFacts& f) {
       if (!f.readability || *f.readability >= kVeryDifficult) return pass();
       return raise(fmt::format("Flesch {:.1f}", *f.readability));
     }},
    {"content.readability_difficult",
     [](const ContentFacts& f) {
       if (!f.readability || *f.readability < kVeryDifficult || *f.readability >= kDifficult) {
         return pass();
       }
       return raise(fmt::format("Flesch {:.1f}", *f.readability));
     }},
    {"content.large_page",
     [](const ContentFacts& f) {
       const std::uint64_t size = response_size(f.context.page.fetch);
       if (size <= kLargePageBytes) return pass();
       return raise(fmt::format("{} bytes", size));
     }},
};

// The image rules list the sources of the images they match, in page order;
// background images only count for the first.
struct ImageRule {
  std::string_view id;
  bool (*matches)(const core::ImageRef& image, const core::Thresholds& limits);
};

// An alt of "" or blanks counts as missing text, no alt at all as a missing attribute, so an image
// never matches both. An image without the attribute is listed under two ids, since the
// accessibility rule makes the same test.
constexpr ImageRule kImageRules[] = {
    {"images.missing_alt_text",
     [](const core::ImageRef& i, const core::Thresholds&) { return i.alt && is_blank(*i.alt); }},
    {"images.missing_alt_attribute",
     [](const core::ImageRef& i, const core::Thresholds&) { return !i.alt; }},
    {"accessibility.image_missing_alt",
     [](const core::ImageRef& i, const core::Thresholds&) { return !i.alt; }},
    {"images.alt_over_chars",
     [](const core::ImageRef& i, const core::Thresholds& limits) {
       // Characters are counted after trimming, and an alt exactly at the limit passes.
       return i.alt && char_count(trim(*i.alt)) > limits.alt_max_chars;
     }},
    {"images.missing_size_attributes",
     [](const core::ImageRef& i, const core::Thresholds&) { return !i.width || !i.height; }},
};

// The views point into the page URL and data.canonicals, so both must stay unchanged while the
// facts are in use. The self-reference and conflict rules read distinct, the count of canonicals
// reads all.
struct CanonicalFacts {
  const core::PageData& data;
  std::string_view page;           // the page URL without its fragment
  std::vector<std::string_view> all;  // non-empty targets without fragments, in order
  std::vector<std::string_view> distinct;  // the same, sorted, each once
};

bool outside_head(const core::PageData& data, std::string_view rel_part) {
  return std::any_of(data.elements_outside_head.begin(), data.elements_outside_head.end(),
                     [&](const std::string& e) {
                       // The entry has to begin as a link element; the search for rel_part then
                       // covers the whole entry, not only the rel value.
                       return std::string_view(e).starts_with("link[rel=") &&
                              e.find(rel_part) != std::string::npos;
                     });
}

// Traced for a page P: canonicals P and P#x give two entries in all and one in distinct, so
// multiple ("2 canonicals") and self_referencing are raised and multiple_conflicting is not. P and
// Q give two in distinct: multiple_conflicting lists both, canonicalised lists Q if it can be
// crawled, and self_referencing is not raised.
constexpr Rule<CanonicalFacts> kCanonicalRules[] = {
    {"canonicals.missing", [](const CanonicalFacts& f) { return raise_if(f.all.empty() && !core::cut_short(f.data)); }},
    // The next two are plain filters, raised so that the filters find the page.
    {"canonicals.contains_canonical", [](const CanonicalFacts& f) { return raise_if(!f.all.empty()); }},
    {"canonicals.self_referencing",
     [](const CanonicalFacts& f) { return raise_if(f.distinct.size() == 1 && f.distinct[0] == f.page); }},
    {"canonicals.canonicalised",
     [](const CanonicalFacts& f) {
       std::vector<std::string_view> elsewhere;
       // A target that cannot be crawled names no other page.
       for (std::string_view target : f.distinct) {
         if (target != f.page && core::is_crawlable_canonical(target)) elsewhere.push_back(target);
       }
       return raise_list(elsewhere);
     }},
    {"canonicals.multiple",
     [](const CanonicalFacts& f) {
       if (f.all.size() < 2) return pass();
       return raise(fmt::format("{} canonicals", f.all.size()));
     }},
    {"canonicals.multiple_conflicting",
     [](const CanonicalFacts& f) { return f.distinct.size() >= 2 ? raise_list(f.distinct) : pass(); }},
    {"canonicals.canonical_relative", [](const CanonicalFacts& f) { return raise_if(f.data.canonical_relative); }},
    {"canonicals.outside_head", [](const CanonicalFacts& f) { return raise_if(outside_head(f.data, "canonical")); }},
};

struct DirectiveFacts {
  const RuleContext& context;
  const core::PageData& data;
  const core::Directives& directives;
};

// robots tokens, lower-cased and split at commas, with a user-agent prefix
// ("googlebot: noindex") dropped; the directives with values keep theirs.
bool has_token(const std::vector<std::string>& tokens, std::string_view token) {
  // Whole tokens are compared, so "index" is not found in "noindex"; the conflict rule depends on
  // that.
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

bool meta_refresh_set(const core::PageData& data) {
  return data.meta_refresh && !is_blank(*data.meta_refresh);
}

Verdict flag(bool set) { return raise_if(set); }

Verdict value_of(const std::optional<std::string>& value) {
  // A value that is present is raised even when it is empty; only an absent one passes.
  return value ? raise(*value) : pass();
}

constexpr Rule<DirectiveFacts> kDirectiveRules[] = {
    {"directives.noindex",
     [](const DirectiveFacts& f) {
       if (!f.directives.noindex) return pass();
       // Of the header lines, what applied: a line for another crawler is
       // no evidence of this page's noindex.
       std::vector<std::string> values = f.directives.meta_robots;
       for (const std::string& line : f.directives.x_robots) {
         const auto applied = parse::applied_x_robots_tokens(line, f.context.config.robots_user_agent);
         values.insert(values.end(), applied.begin(), applied.end());
       }
       return raise(summarise_list(values));
     }},
    {"directives.index", [](const DirectiveFacts& f) { return flag(!f.directives.noindex); }},
    {"directives.nofollow", [](const DirectiveFacts& f) { return flag(f.directives.nofollow); }},
    {"directives.follow", [](const DirectiveFacts& f) { return flag(!f.directives.nofollow); }},
    {"directives.none", [](const DirectiveFacts& f) { return flag(f.directives.none); }},
    {"directives.noarchive", [](const DirectiveFacts& f) { return flag(f.directives.noarchive); }},
    {"directives.nosnippet", [](const DirectiveFacts& f) { return flag(f.directives.nosnippet); }},
    {"directives.noimageindex", [](const DirectiveFacts& f) { return flag(f.directives.noimageindex); }},
    {"directives.max_snippet", [](const DirectiveFacts& f) { return value_of(f.directives.max_snippet); }},
    {"directives.max_image_preview",
     [](const DirectiveFacts& f) { return value_of(f.directives.max_image_preview); }},
    {"directives.max_video_preview",
     [](const DirectiveFacts& f) { return value_of(f.directives.max_video_preview); }},
    {"directives.unavailable_after",
     [](const DirectiveFacts& f) { return value_of(f.directives.unavailable_after); }},
    {"directives.refresh",
     [](const DirectiveFacts& f) {
       // Either source is enough to raise, but the detail is the meta element's content; a refresh
       // sent only as a header is raised without one.
       const bool header = fetch::header_value(f.context.page.fetch.headers, "refresh").has_value();
       if (!meta_refresh_set(f.data) && !header) return pass();
       return f.data.meta_refresh ? raise(*f.data.meta_refresh) : raise();
     }},
    {"directives.x_robots_tag", [](const DirectiveFacts& f) { return raise_list(f.directives.x_robots); }},
    {"directives.conflicting",
     [](const DirectiveFacts& f) {
       // The directives that were applied: a header line for another
       // crawler stands for nothing here.
       const std::vector<std::string> tokens =
           parse::applied_robots_tokens(f.directives, f.context.config.robots_user_agent);
       // "none" stands for noindex and nofollow together, so it clashes with index and with
       // follow: "index, none" conflicts, "index, nofollow" does not.
       const bool none = has_token(tokens, "none");
       const bool conflict =
           (has_token(tokens, "index") && (has_token(tokens, "noindex") || none)) ||
           (has_token(tokens, "follow") && (has_token(tokens, "nofollow") || none));
       if (!conflict) return pass();
       return raise(summarise_list(tokens, tokens.size()));
     }},
    {"directives.outside_head", [](const DirectiveFacts& f) { return flag(f.directives.outside_head); }},
    // A refresh of the page itself ("3") reloads it and sends no one away.
    {"response_codes.redirection_meta_refresh",
     [](const DirectiveFacts& f) {
       // Only the meta refresh is looked at here; a page that refreshes by header alone raises
       // directives.refresh and not this.
       if (!meta_refresh_set(f.data)) return pass();
       const core::PageRecord& page = f.context.page;
       // Both the requested and the final URL are passed, since after a redirect the page is known
       // by two addresses.
       if (core::is_self_refresh(*f.data.meta_refresh, page.url, page.fetch.final_url)) return pass();
       return raise(*f.data.meta_refresh);
     }},
};

}  // namespace

void check_content_rules(RuleContext& context, const core::PageData& data) {
  run_rules<ContentFacts>(context, content_facts(context, data), kContentRules);
}

void check_image_rules(RuleContext& context, const core::PageData& data) {
  // A plain filter, raised so that the filter finds the page.
  if (std::any_of(data.images.begin(), data.images.end(),
                  [](const core::ImageRef& i) { return i.is_background; })) {
    push_finding(context, "images.background_images");
  }
  // Makes one finding per rule, not per image: its list gets the source of each match, and an
  // image can appear under several rules.
  for (const ImageRule& rule : kImageRules) {
    std::vector<std::string_view> sources;
    for (const core::ImageRef& image : data.images) {
      if (!image.is_background && rule.matches(image, context.thresholds())) sources.push_back(image.src);
    }
    if (!sources.empty()) push_finding(context, rule.id, summarise_list(sources));
  }
}

void check_canonical_rules(RuleContext& context, const core::PageData& data) {
  // The page URL loses its fragment just as the targets do; otherwise a page at /a#x with the
  // canonical /a would not count as naming itself.
  CanonicalFacts facts{data, strip_fragment(context.page.url), {}, {}};
  for (const std::string& canonical : data.canonicals) {
    const std::string_view target = strip_fragment(trim(canonical));
    // A canonical that is blank or only a fragment ("#top") is empty by now and counts as none, so
    // a page with nothing else can raise canonicals.missing.
    if (!target.empty()) facts.all.push_back(target);
  }
  facts.distinct = facts.all;
  // Sorting has to come first because std::unique removes only neighbouring equals. It works on a
  // copy, so all keeps the page order.
  std::sort(facts.distinct.begin(), facts.distinct.end());
  facts.distinct.erase(std::unique(facts.distinct.begin(), facts.distinct.end()), facts.distinct.end());
  run_rules<CanonicalFacts>(context, facts, kCanonicalRules);
}

void check_directive_rules(RuleContext& context, const core::PageData& data) {
  // The facts are a temporary that lives until run_rules returns, and they hold only references to
  // the arguments.
  run_rules<DirectiveFacts>(context, DirectiveFacts{context, data, data.directives}, kDirectiveRules);
}

}  // namespace quarnel::analysis
