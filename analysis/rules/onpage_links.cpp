// hreflang, links and AMP.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

#include "analysis/hreflang_codes.h"
#include "analysis/redirect_chain.h"
#include "analysis/rules/link_tests.h"
#include "analysis/rules/onpage_pass.h"
#include "analysis/text_functions.h"
#include "core/indexability/canonical_reading.h"
#include "core/records/page_cut.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::analysis {
namespace {

using core::LinkKind;

// The entries of `kHreflangRules` may assume at least one hreflang entry, because
// `check_hreflang_rules` returns early when there is none. The two URLs are views into the page
// record and must not outlive it.
struct HreflangFacts {
  const RuleContext& context;
  const core::PageData& data;
  std::string_view page;   // page URL without fragment
  std::string_view final;  // final URL without fragment, possibly empty
};

// A plain filter, raised so that the filter finds the page.
constexpr Rule<HreflangFacts> kHreflangRules[] = {
    {"hreflang.contains_hreflang", [](const HreflangFacts&) { return raise(); }},
    {"hreflang.incorrect_codes",
     [](const HreflangFacts& f) {
       std::vector<std::string_view> invalid;
       for (const core::HreflangRef& ref : f.data.hreflang) {
         if (is_invalid_hreflang_code(ref.lang)) invalid.push_back(ref.lang);
       }
       // Nothing is tested for emptiness here or in the other list rules, so `raise_list` is also
       // called with an empty list when there is nothing to report.
       return raise_list(invalid);
     }},
    {"hreflang.multiple_entries",
     [](const HreflangFacts& f) {
       std::map<std::string, std::set<std::string_view>> urls_by_language;
       for (const core::HreflangRef& ref : f.data.hreflang) {
         // Groups by trimmed, lower-case code and keeps distinct URLs without fragments. "EN" to
         // /a and " en " to /a#top are one language with one URL and pass; /a and /b for the same
         // code are two and are reported.
         urls_by_language[core::text::ascii_lower(trim(ref.lang))].insert(strip_fragment(ref.url));
       }
       std::vector<std::string_view> repeated;
       for (const auto& [language, urls] : urls_by_language) {
         // The views point to the keys of the map, so the list has to be used while the map is
         // alive. The languages come out in sorted order.
         if (urls.size() > 1) repeated.push_back(language);
       }
       return raise_list(repeated);
     }},
    {"hreflang.missing_self_reference",
     [](const HreflangFacts& f) {
       const bool self = std::any_of(f.data.hreflang.begin(), f.data.hreflang.end(), [&](const auto& ref) {
         const std::string_view url = strip_fragment(ref.url);
         // After a redirect the page may name itself by either URL. The final URL can be empty,
         // and without that test an entry whose URL is just a fragment would strip to nothing and
         // count as a self reference.
         return url == f.page || (!f.final.empty() && url == f.final);
       });
       return raise_if(!self && !core::cut_short(f.data));
     }},
    {"hreflang.missing_x_default",
     [](const HreflangFacts& f) {
       // `none_of` can only speak for the entries that were read, so on a cut page the absence of
       // x-default proves nothing and is not reported.
       return raise_if(!core::cut_short(f.data) &&
                       std::none_of(f.data.hreflang.begin(), f.data.hreflang.end(), [](const auto& ref) {
                         return core::text::ascii_iequals(trim(ref.lang), "x-default");
                       }));
     }},
    {"hreflang.outside_head",
     [](const HreflangFacts& f) {
       return raise_if(std::any_of(f.data.elements_outside_head.begin(), f.data.elements_outside_head.end(),
                                   [](const std::string& e) {
                                     // Both parts are needed: "link[rel=canonical]" has the same
                                     // beginning but is no alternate link.
                                     return std::string_view(e).starts_with("link[rel=") &&
                                            e.find("alternate") != std::string::npos;
                                   }));
     }},
    {"hreflang.not_using_canonical",
     [](const HreflangFacts& f) {
       // One canonical naming another page is enough, even if a second one names this page. On /a,
       // "/a#top" with the same host is no other page, since fragments are removed before
       // comparing.
       return raise_if(std::any_of(f.data.canonicals.begin(), f.data.canonicals.end(), [&](const auto& c) {
         // A target that cannot be crawled names no other page.
         const std::string_view target = strip_fragment(trim(c));
         return !target.empty() && target != f.page && core::is_crawlable_canonical(target);
       }));
     }},
};

// `hosts[i]` belongs to `hyperlinks[i]`, so the two lists must grow together. Hyperlinks that are
// not web links are in neither `internal` nor `external`, so these two need not add up to the
// whole.
struct LinkFacts {
  const RuleContext& context;
  const core::PageData& data;
  // Points into the links of the page data, which must not be changed or moved while the facts are
  // in use.
  std::vector<const core::Link*> hyperlinks;
  std::vector<std::optional<std::string>> hosts;  // of each hyperlink, with port
  std::vector<const core::Link*> internal;
  std::size_t external = 0;
};

// A blank alt is treated like an absent one. A link around an image with the alt "Home" has a name
// even though its anchor text is blank.
bool has_no_name(const core::Link& link) {
  return is_blank(link.anchor) && (!link.alt || is_blank(*link.alt));
}

// Keeps page order and repeated links. `project` has to return a view into the link itself; a view
// of a temporary string would dangle as soon as it is stored.
template <class Keep, class Project>
std::vector<std::string_view> listed(const std::vector<const core::Link*>& links, Keep keep,
                                     Project project) {
  std::vector<std::string_view> out;
  for (const core::Link* link : links) {
    if (keep(*link)) out.push_back(project(*link));
  }
  return out;
}

std::string_view target_of(const core::Link& link) { return link.to; }

constexpr Rule<LinkFacts> kLinkRules[] = {
    // A page no link from the start reaches has no depth to be high.
    {"links.high_crawl_depth",
     [](const LinkFacts& f) {
       const std::optional<std::uint32_t>& depth = f.context.page.depth;
       // A depth equal to the limit still passes.
       if (!depth || *depth <= f.context.thresholds().high_crawl_depth) return pass();
       return raise(fmt::format("depth {}", *depth));
     }},
    {"links.high_internal_outlinks",
     [](const LinkFacts& f) {
       if (f.internal.size() <= f.context.thresholds().high_outlinks) return pass();
       return raise(fmt::format("{} internal outlinks", f.internal.size()));
     }},
    {"links.high_external_outlinks",
     [](const LinkFacts& f) {
       // The external limit is a tenth of the internal one, but at least 10. With `high_outlinks`
       // at 1000 it is 100; at 55 the division gives 5, so 10 applies.
       const std::uint64_t limit = std::max<std::uint64_t>(f.context.thresholds().high_outlinks / 10, 10);
       if (f.external <= limit) return pass();
       return raise(fmt::format("{} external outlinks", f.external));
     }},
    // A page cut for its size or nesting lost its links behind the cut.
    {"links.no_internal_outlinks",
     [](const LinkFacts& f) { return raise_if(f.internal.empty() && !core::cut_short(f.data)); }},
    {"links.internal_nofollow_outlinks",
     [](const LinkFacts& f) {
       return raise_list(listed(f.internal, [](const core::Link& l) { return l.nofollow; }, target_of));
     }},
    {"links.internal_outlinks_no_anchor",
     [](const LinkFacts& f) { return raise_list(listed(f.internal, has_no_name, target_of)); }},
    // A link whose text is code (<a><code>Continue</code></a>) names a
    // keyword or identifier, not a generic phrase; records parsed before the
    // code anchors were kept tell it by the page's code words.
    {"links.non_descriptive_anchor",
     [](const LinkFacts& f) {
       const auto& code = f.data.code_words;
       const auto& code_anchors = f.data.code_anchors;
       return raise_list(listed(
           f.internal,
           [&](const core::Link& l) {
             if (!is_generic_anchor(l.anchor)) return false;
             const std::string_view name = trim(l.anchor);
             // The anchor is compared as written here but in lower case with the code words below,
             // so "Continue" is excused by "Continue" in the first list or by "continue" in the
             // second.
             if (std::find(code_anchors.begin(), code_anchors.end(), name) != code_anchors.end()) return false;
             return std::find(code.begin(), code.end(), core::text::to_lower(name)) == code.end();
           },
           [](const core::Link& l) { return trim(l.anchor); }));
     }},
    {"links.outlinks_to_localhost",
     [](const LinkFacts& f) {
       const auto own = f.context.page_host;
       // On a page that is itself served from a local host, links to local hosts are ordinary and
       // are not reported.
       if (own && is_local_host(split_host_port(*own).host)) return pass();
       std::vector<std::string_view> local;
       for (std::size_t i = 0; i < f.hyperlinks.size(); ++i) {
         const auto& host = f.hosts[i];
         // Works on all hyperlinks, so a link may have no host and has to be skipped. The stored
         // host includes the port, and splitting it makes "localhost:8080" count as localhost.
         if (host && is_local_host(split_host_port(*host).host)) local.push_back(f.hyperlinks[i]->to);
       }
       return raise_list(local);
     }},
    {"accessibility.empty_link_text",
     [](const LinkFacts& f) {
       // A stored count wins even when it is 0, since the test asks whether it is there and not
       // how large it is. Without it the links are counted by anchor and alt, internal and
       // external alike.
       const std::uint64_t unnamed =
           f.data.unnamed_links
               ? *f.data.unnamed_links
               : static_cast<std::uint64_t>(std::count_if(f.hyperlinks.begin(), f.hyperlinks.end(),
                                                          [](const core::Link* l) { return has_no_name(*l); }));
       if (unnamed == 0) return pass();
       return raise(fmt::format("{} link(s)", unnamed));
     }},
};

// Uses the rule context itself as the facts and reads `page.data` without a test, so the context
// must belong to a page that has data.
constexpr Rule<RuleContext> kAmpPageRules[] = {
    // A plain filter, raised so that the filter finds the page.
    {"amp.pages", [](const RuleContext&) { return raise(); }},
    {"amp.missing_canonical",
     [](const RuleContext& c) { return raise_if(count_non_blank(c.page.data->canonicals) == 0 && !core::cut_short(*c.page.data)); }},
    {"amp.non_indexable_amp",
     [](const RuleContext& c) { return raise_if(c.page.indexability == core::Indexability::non_indexable); }},
};

}  // namespace

void check_hreflang_rules(RuleContext& context, const core::PageData& data) {
  // Without this early return a page with no hreflang at all would raise
  // `hreflang.contains_hreflang`, which has no condition, and also be blamed for lacking a self
  // reference and an x-default.
  if (data.hreflang.empty()) {
    if (!core::cut_short(data)) push_finding(context, "hreflang.missing");  // a plain filter
    return;
  }
  const HreflangFacts facts{context, data, strip_fragment(context.page.url),
                            strip_fragment(context.page.fetch.final_url)};
  run_rules<HreflangFacts>(context, facts, kHreflangRules);
}

void check_link_rules(RuleContext& context, const core::PageData& data) {
  LinkFacts facts{context, data, {}, {}, {}, 0};
  for (const core::Link& link : data.links) {
    // Other kinds, such as AMP links, must not enter the outlink counts; `check_amp_rules` looks
    // for those itself.
    if (link.kind != LinkKind::hyperlink) continue;
    facts.hyperlinks.push_back(&link);
    // Stored before the web link test and even when there is no host, which keeps the index in
    // step with `hyperlinks`. A `continue` between the two lines would pair later links with the
    // wrong host.
    facts.hosts.push_back(page_host_of(link.to));
    if (!is_web_link(link)) continue;
    // Internal as the crawl counts it (cdn_domains, subdomains, the start
    // URLs' sites), so the rules, the crawl and the exports agree.
    if (core::url_utils::is_internal_url(link.to, context.config)) {
      facts.internal.push_back(&link);
    } else {
      ++facts.external;
    }
  }
  run_rules<LinkFacts>(context, facts, kLinkRules);
}

void check_amp_rules(RuleContext& context, const core::PageData& data) {
  // Being an AMP page and linking to one are judged separately, so a page can raise findings for
  // both.
  if (data.is_amp) run_rules<RuleContext>(context, context, kAmpPageRules);
  // Either source is enough, the stored URL or a link of the AMP kind, and having both still gives
  // one finding. Presence is reported on a cut page too, since a link that was read is certain.
  const bool amp_link = data.amp_html_url ||
                        std::any_of(data.links.begin(), data.links.end(),
                                    [](const core::Link& l) { return l.kind == LinkKind::amp; });
  if (amp_link) push_finding(context, "amp.has_amp_link");  // a plain filter
}

}  // namespace quarnel::analysis
