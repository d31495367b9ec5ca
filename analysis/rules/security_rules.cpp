/*
 * Checks a page in stages: the URL scheme, the declared content type of 2xx answers, the cookies,
 * and last the headers, forms and links of 2xx HTML pages that have parsed data. Each stage is a
 * table handed to run_rules, so findings come out in table order. The status gates between the
 * stages sit in check_security_rules, not in the tables. The content-type decision works from the
 * page record alone and can be called without a context.
 */
#include "analysis/rules/security_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "analysis/rules/link_tests.h"
#include "analysis/text_functions.h"
#include "core/text/ascii.h"
#include "fetch/header_text.h"

namespace quarnel::analysis {
namespace {

using core::LinkKind;
using core::ResourceType;
using core::text::ascii_lower;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool begins_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         core::text::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// Resource-type test on the declared (lower-case) value: true when it fits.
bool fits_resource_type(ResourceType type, std::string_view declared) {
  // Images need the "image/" prefix, while the other listed types need only a substring, so
  // "application/xhtml+xml" fits html through "xml". Types without a case, such as font, fit
  // whatever is declared and are left to the signature test.
  switch (type) {
    case ResourceType::html: return contains(declared, "html") || contains(declared, "xml");
    case ResourceType::js: return contains(declared, "javascript") || contains(declared, "ecmascript");
    case ResourceType::css: return contains(declared, "css");
    case ResourceType::image: return declared.size() >= 6 && declared.starts_with("image/");
    case ResourceType::pdf: return contains(declared, "pdf");
    default: return true;
  }
}

bool begins_with_bytes(std::string_view body, std::string_view signature) {
  return body.size() >= signature.size() && body.starts_with(signature);
}

// The HTML test of the first bytes: after a byte-order mark and leading
// blanks, a doctype or an html start tag.
bool looks_like_html(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && std::string_view("\t\n\f\r ").find(head.front()) != std::string_view::npos) {
    head.remove_prefix(1);
  }
  // Sixteen bytes are enough: the longer of the two prefixes, "<!doctype html", has 14.
  const std::string start = ascii_lower(head.substr(0, 16));
  return std::string_view(start).starts_with("<!doctype html") ||
         std::string_view(start).starts_with("<html");
}

// Whether the trimmed declared value fits the body's signature.
bool fits_signature(std::string_view body, std::string_view trimmed) {
  // Leading blanks count towards the 512 bytes, so a doctype pushed past them is not recognised
  // and the body fits whatever is declared.
  const std::string_view head = body.substr(0, std::min<std::size_t>(body.size(), 512));
  // These literals become views that end at the first zero byte. None of them holds one; a
  // signature that does would need an explicit length.
  if (begins_with_bytes(head, "\x89PNG\r\n\x1A\n")) return contains(trimmed, "png");
  if (begins_with_bytes(head, "\xFF\xD8\xFF")) return contains(trimmed, "jpg") || contains(trimmed, "jpeg");
  if (begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a")) return contains(trimmed, "gif");
  if (begins_with_bytes(head, "%PDF-")) return contains(trimmed, "pdf");
  if (looks_like_html(head)) return contains(trimmed, "html") || contains(trimmed, "xml");
  // Unrecognised first bytes, and an empty body, contradict nothing.
  return true;
}

// Names of the cookies that lack each attribute, in the order the cookies were received. One
// cookie can be in both lists.
struct CookieFacts {
  bool https = false;
  std::vector<std::string> insecure;
  std::vector<std::string> no_httponly;
};

CookieFacts cookie_facts(const RuleContext& context) {
  CookieFacts facts;
  facts.https = context.is_https;
  for (const std::string& cookie : context.page.fetch.cookies) {
    const std::size_t semicolon = cookie.find(';');
    // Without a semicolon the pair is the whole cookie, and without an equals sign the name is the
    // whole pair. " c = 4 ; Path=/" gives the pair " c = 4 " and the name "c".
    const std::string_view pair = std::string_view(cookie).substr(0, semicolon);
    const std::string name(trim(pair.substr(0, pair.find('='))));
    bool secure = false;
    bool httponly = false;
    if (semicolon != std::string::npos) {
      std::string_view attributes = std::string_view(cookie).substr(semicolon + 1);
      for (;;) {
        const std::size_t next = attributes.find(';');
        const std::string attribute = ascii_lower(trim(attributes.substr(0, next)));
        // Only the bare word counts, in either case: " SECURE" matches after trimming, "secure=1"
        // does not.
        secure = secure || attribute == "secure";
        httponly = httponly || attribute == "httponly";
        // The exit comes after the comparison because the last attribute has no semicolon behind
        // it and must still be read.
        if (next == std::string_view::npos) break;
        attributes.remove_prefix(next + 1);
      }
    }
    if (!secure) facts.insecure.push_back(name);
    if (!httponly) facts.no_httponly.push_back(name);
  }
  return facts;
}

// The missing Secure attribute is reported on https pages only, the missing HttpOnly on both
// schemes. The lists are filled regardless, so the scheme condition lives here.
constexpr Rule<CookieFacts> kCookieRules[] = {
    {"security.insecure_cookie",
     [](const CookieFacts& f) { return f.https ? raise_list(f.insecure) : pass(); }},
    {"security.cookie_missing_httponly",
     [](const CookieFacts& f) { return raise_list(f.no_httponly); }},
};

// At most one of the two is raised; a scheme such as ftp raises neither.
constexpr Rule<RuleContext> kTransportRules[] = {
    {"security.https", [](const RuleContext& c) { return raise_if(c.is_https); }},
    {"security.http_urls",
     [](const RuleContext& c) { return raise_if(!c.is_https && begins_ascii_ci(c.page.url, "http://")); }},
};

constexpr Rule<RuleContext> kContentTypeRules[] = {
    {"security.bad_content_type",
     [](const RuleContext& c) {
       auto detail = content_type_mismatch(c.page);
       return detail ? raise(std::move(*detail)) : pass();
     }},
};

// What the header, form and link rules read of a 2xx HTML page.
struct PageSecurityFacts {
  const RuleContext& context;
  const core::PageData& data;
  // Read once up front because two rules need it: the missing policy itself and the framing rule,
  // which accepts frame-ancestors.
  std::optional<std::string> csp;

  std::optional<std::string> header(std::string_view name) const {
    return fetch::header_value(context.page.fetch.headers, name);
  }
};

// Kinds fetched as part of showing the page. A hyperlink is not among them, so a plain link to an
// http page is not mixed content.
bool is_loaded_resource(LinkKind kind) {
  return kind == LinkKind::image || kind == LinkKind::css || kind == LinkKind::js ||
         kind == LinkKind::media || kind == LinkKind::iframe;
}

// The result holds views into data.links, so the page data must outlive it.
template <class Keep>
std::vector<std::string_view> link_targets(const core::PageData& data, Keep keep) {
  std::vector<std::string_view> out;
  for (const core::Link& link : data.links) {
    if (keep(link)) out.push_back(link.to);
  }
  return out;
}

constexpr Rule<PageSecurityFacts> kPageSecurityRules[] = {
    {"security.missing_hsts",
     [](const PageSecurityFacts& f) {
       return raise_if(f.context.is_https && !f.header("strict-transport-security"));
     }},
    {"security.missing_csp", [](const PageSecurityFacts& f) { return raise_if(!f.csp); }},
    {"security.missing_x_content_type_options",
     [](const PageSecurityFacts& f) {
       const auto value = f.header("x-content-type-options");
       return raise_if(!value || !contains(ascii_lower(*value), "nosniff"));
     }},
    {"security.missing_x_frame_options",
     [](const PageSecurityFacts& f) {
       // The header passes with whatever value; without it, a policy that names frame-ancestors
       // takes its place.
       if (f.header("x-frame-options")) return pass();
       return raise_if(!f.csp || !contains(ascii_lower(*f.csp), "frame-ancestors"));
     }},
    {"security.missing_referrer_policy",
     [](const PageSecurityFacts& f) {
       const auto value = f.header("referrer-policy");
       if (!value) return raise("missing");
       // The last entry of the comma-separated list decides: "no-referrer, unsafe-url" is raised,
       // "unsafe-url, no-referrer" passes. A trailing comma leaves an empty token, which is raised
       // as well. The detail quotes the whole value, not just the token.
       const std::string_view last = std::string_view(*value).substr(
           value->rfind(',') == std::string::npos ? 0 : value->rfind(',') + 1);
       const std::string token = ascii_lower(trim(last));
       if (token.empty() || token == "unsafe-url" || token == "no-referrer-when-downgrade") {
         return raise("unsafe: " + *value);
       }
       return pass();
     }},
    {"security.mixed_content",
     [](const PageSecurityFacts& f) {
       if (!f.context.is_https) return pass();
       return raise_list(link_targets(f.data, [](const core::Link& link) {
         return is_loaded_resource(link.kind) && begins_ascii_ci(link.to, "http://");
       }));
     }},
    {"security.form_url_insecure",
     [](const PageSecurityFacts& f) {
       if (!f.context.is_https) return pass();
       std::vector<std::string_view> actions;
       for (const core::FormInfo& form : f.data.forms) {
         // Trimming serves the comparison only; the detail shows the action as written, with its
         // blanks. A form without an action is skipped.
         if (form.action && begins_ascii_ci(trim(*form.action), "http://")) actions.push_back(*form.action);
       }
       return raise_list(actions);
     }},
    {"security.form_on_http_url",
     [](const PageSecurityFacts& f) {
       // Counts every form of the page, with or without an action, so two forms give "2 form(s)".
       if (f.context.is_https || f.data.forms.empty()) return pass();
       return raise(fmt::format("{} form(s)", f.data.forms.size()));
     }},
    {"security.unsafe_cross_origin_links",
     [](const PageSecurityFacts& f) {
       return raise_list(link_targets(f.data, [&](const core::Link& link) {
         // The test for a present target must stay ahead of the dereference on the next line.
         return link.kind == LinkKind::hyperlink && is_web_link(link) && link.target &&
                core::text::ascii_iequals(*link.target, "_blank") && lacks_opener_protection(link) &&
                !same_site(f.context, link);
       }));
     }},
    {"security.protocol_relative_resource_links",
     [](const PageSecurityFacts& f) {
       return raise_list(link_targets(f.data, [](const core::Link& link) {
         // Tests how the link was written, because `to` can hold the resolved URL, which shows a
         // scheme. It applies to http and https pages alike.
         return is_loaded_resource(link.kind) && link.path_type == core::PathType::protocol_relative;
       }));
     }},
};

}  // namespace

std::optional<std::string> content_type_mismatch(const core::PageRecord& page) {
  const core::FetchResult& fetch = page.fetch;
  // The header is a fallback for an absent field only; a field that is set but empty is kept.
  const std::optional<std::string> chosen =
      fetch.content_type ? fetch.content_type : fetch::header_value(fetch.headers, "content-type");
  const std::string declared = ascii_lower(chosen.value_or(""));
  const std::string_view trimmed = trim(declared);
  const std::string_view body(reinterpret_cast<const char*>(fetch.body.data()), fetch.body.size());
  const std::string detail = declared.empty() ? "missing" : declared;
  if (trimmed.empty()) {
    // No declared type is fine only when nothing was sent. A non-zero size still raises "missing"
    // when the body is empty.
    if (body.empty() && fetch.size_bytes == 0) return std::nullopt;
    return detail;
  }
  // Runs ahead of the byte-stream exemption below, so an image declared as
  // application/octet-stream is raised while a font declared the same way passes.
  if (!fits_resource_type(page.resource_type, declared)) return detail;
  // A generic binary type makes no claim about the content, so there is nothing to compare the
  // signature with.
  if (trimmed.starts_with("application/octet-stream") || trimmed.starts_with("binary/")) {
    return std::nullopt;
  }
  if (!fits_signature(body, trimmed)) return detail;
  return std::nullopt;
}

void check_security_rules(RuleContext& context) {
  // Needs only the URL, so it comes before the early return and also covers pages that got no
  // answer.
  run_rules<RuleContext>(context, context, kTransportRules);
  // No status and no redirect hop means there was no answer whose cookies or headers could be
  // judged.
  if (context.effective_status == 0 && context.page.fetch.redirect_chain.empty()) return;
  if (context.is_2xx()) run_rules<RuleContext>(context, context, kContentTypeRules);
  // Not tied to 2xx: a 404 or a redirect can set cookies too.
  run_rules<CookieFacts>(context, cookie_facts(context), kCookieRules);

  const core::PageRecord& page = context.page;
  // The check for page.data must come before the facts are built, since they dereference it.
  if (!context.is_2xx() || page.resource_type != ResourceType::html || !page.data) return;
  PageSecurityFacts facts{context, *page.data,
                          fetch::header_value(page.fetch.headers, "content-security-policy")};
  run_rules<PageSecurityFacts>(context, facts, kPageSecurityRules);
}

}  // namespace quarnel::analysis
