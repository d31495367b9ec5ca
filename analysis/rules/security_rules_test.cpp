/*
 * Runs the whole response check on edited copies of an https page and compares the findings under
 * the watched id prefixes. expect_cases copies the base page for each case, so an edit never
 * reaches the next one. The comparison is element by element, so expected findings must stand in
 * the order of the rule tables, not in an order that reads well. Edits set record fields directly;
 * nothing is fetched or parsed.
 */
#include "analysis/rules/security_rules.h"

#include "analysis/rules/rule_cases.h"

namespace quarnel::analysis {
namespace {

using testing::RuleCase;

core::Bytes text_bytes(std::string_view text) { return core::Bytes(text.begin(), text.end()); }

// Leaves target, rel and path type at their defaults, so a case that depends on one of them must
// set it.
core::Link link_to(std::string to, core::LinkKind kind = core::LinkKind::hyperlink) {
  core::Link link;
  link.to = std::move(to);
  link.kind = kind;
  return link;
}

// Headers that pass every header rule, so a case shows only what it changes.
const std::vector<core::Header> kSafeHeaders = {
    {"Strict-Transport-Security", "max-age=0"},
    {"Content-Security-Policy", "default-src 'self'"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "strict-origin-when-cross-origin"}};

// The scheme matters: the HSTS, mixed-content, form-action and Secure-cookie rules are silent on a
// page that is not https.
core::PageRecord https_page() {
  core::PageRecord page = testing::html_page("https://example.com/a");
  page.fetch.headers = kSafeHeaders;
  return page;
}

TEST(SecurityRules, TransportAndWhatIsSkippedWithoutAnAnswer) {
  // A null edit is skipped by expect_cases, so the first case checks the base page as it stands.
  const std::vector<RuleCase> transport = {
      {"https", nullptr, {{"security.https", {}}}},
      {"http written in capitals", [](auto& p, auto&) { p.url = "HTTP://example.com/a"; },
       {{"security.http_urls", {}}}},
      {"neither", [](auto& p, auto&) { p.url = "ftp://example.com/a"; }, {}},
  };
  testing::expect_cases(transport, {"security.https", "security.http_urls"}, https_page());
  const std::vector<RuleCase> no_answer = {
      {"no answer at all: transport only",
       [](auto& p, auto&) {
         // Status 0 leads to the early return in check_security_rules. The bare cookie and the
         // cleared headers would each raise findings if the check went on, which is what gives
         // this case its force.
         p.fetch.status = 0;
         p.fetch.cookies = {"a=1"};
         p.fetch.headers.clear();
       },
       {{"security.https", {}}}},
  };
  // Watches the whole "security." prefix, so an unexpected finding of the group fails the case.
  testing::expect_cases(no_answer, {"security."}, https_page());
}

TEST(SecurityRules, ContentTypeFitsTheResourceAndItsFirstBytes) {
  using core::ResourceType;
  // Builds an edit from a resource type, a declared type and a body. The inner lambda copies them
  // because it runs later, when these parameters are gone.
  const auto as = [](ResourceType type, std::optional<std::string> declared, std::string body) {
    return [=](core::PageRecord& p, core::CrawlConfig&) {
      p.resource_type = type;
      // Only the html cases keep parsed data, as the record of another resource has none.
      if (type != ResourceType::html) p.data.reset();
      p.fetch.content_type = declared;
      p.fetch.body = text_bytes(body);
      // Must stay in step with the body: when no type is declared, both are consulted to decide
      // whether anything was sent.
      p.fetch.size_bytes = body.size();
    };
  };
  // The eight signature bytes followed by filler; only the signature is compared.
  const std::string png = "\x89PNG\r\n\x1A\n....";
  // The cases reach different exits of content_type_mismatch. "image/webp" fits an image resource
  // but not the PNG signature. "application/octet-stream" fails the resource test for an image,
  // yet a font passes that test and is then exempt from sniffing. The script passes the resource
  // test and fails on its "%PDF-" bytes.
  const std::vector<RuleCase> cases = {
      {"html declared as html", as(ResourceType::html, "text/html; charset=utf-8", "<html>"), {}},
      {"html declared as text", as(ResourceType::html, "Text/Plain", "<p>"),
       {{"security.bad_content_type", "text/plain"}}},
      {"png declared as webp", as(ResourceType::image, "image/webp", png),
       {{"security.bad_content_type", "image/webp"}}},
      {"image declared as a byte stream", as(ResourceType::image, "application/octet-stream", png),
       {{"security.bad_content_type", "application/octet-stream"}}},
      {"font declared as a byte stream", as(ResourceType::font, "application/octet-stream", png), {}},
      {"script whose bytes are a pdf", as(ResourceType::js, "application/javascript", "%PDF-1.7"),
       {{"security.bad_content_type", "application/javascript"}}},
      {"other resource that is html after a BOM and blank lines",
       as(ResourceType::other, "text/plain", "\xEF\xBB\xBF\r\n\n  <!DOCTYPE HTML><html>"),
       {{"security.bad_content_type", "text/plain"}}},
      {"nothing declared, nothing sent", as(ResourceType::other, std::nullopt, ""), {}},
      {"nothing declared, a body sent", as(ResourceType::other, std::nullopt, "x"),
       {{"security.bad_content_type", "missing"}}},
      {"the header stands in for the field",
       [&](core::PageRecord& p, core::CrawlConfig& c) {
         // Reuses the edit built by `as` with no declared type, then supplies the type through the
         // header list. Without the fallback to the header this would be raised as "missing".
         as(ResourceType::css, std::nullopt, "a{}")(p, c);
         p.fetch.headers = {{"content-type", "text/css"}};
       },
       {}},
      {"a 404 is not sniffed",
       [&](core::PageRecord& p, core::CrawlConfig& c) {
         // The same declaration is raised on a 2xx page in an earlier case, so the empty
         // expectation here rests on the status alone.
         as(ResourceType::html, "text/plain", "<p>")(p, c);
         p.fetch.status = 404;
       },
       {}},
  };
  testing::expect_cases(cases, {"security.bad_content_type"}, https_page());
}

TEST(SecurityRules, CookiesNeedSecureAndHttpOnly) {
  const auto cookies = [](std::string url) {
    return [url](core::PageRecord& p, core::CrawlConfig&) {
      p.url = url;
      // Only "ok" passes, its attributes matching regardless of case. "a" carries "secure=1",
      // which is not the bare word, "b" has no attributes, and " c = 4 " has an unrelated one and
      // checks that the name is trimmed.
      p.fetch.cookies = {"ok=1; SECURE; HttpOnly", "a=2; secure=1", "b=3", " c = 4 ; Path=/"};
    };
  };
  // Both schemes get the same cookies, so the finding that disappears on http shows the scheme
  // condition of the Secure rule.
  const std::vector<RuleCase> cases = {
      {"https", cookies("https://example.com/a"),
       {{"security.insecure_cookie", "a, b, c"},
        {"security.cookie_missing_httponly", "a, b, c"}}},
      {"http", cookies("http://example.com/a"), {{"security.cookie_missing_httponly", "a, b, c"}}},
      {"a 404 still has its cookies tested",
       [](auto& p, auto&) {
         // Secure is present, so HttpOnly is the one finding left, and it shows that cookies are
         // tested outside 2xx.
         p.fetch.status = 404;
         p.fetch.cookies = {"z=1; Secure"};
       },
       {{"security.cookie_missing_httponly", "z"}}},
  };
  testing::expect_cases(cases, {"security.insecure_cookie", "security.cookie_missing_httponly"},
                        https_page());
}

TEST(SecurityRules, HeadersOfHtmlPages) {
  const auto headers = [](std::vector<core::Header> h) {
    // Replaces the whole list, so a case must name each header it wants to pass.
    return [h](core::PageRecord& p, core::CrawlConfig&) { p.fetch.headers = h; };
  };
  // Two cases mirror each other. In the first, X-Frame-Options is absent but frame-ancestors
  // stands in for it, and the referrer list ends in "strict-origin", so nothing is raised. In the
  // second the policy lacks frame-ancestors, the list ends in "unsafe-url", and the first
  // X-Content-Type-Options header, "none", hides the second.
  const std::vector<RuleCase> cases = {
      {"all present", nullptr, {}},
      {"nothing sent", headers({}),
       {{"security.missing_hsts", {}}, {"security.missing_csp", {}},
        {"security.missing_x_content_type_options", {}}, {"security.missing_x_frame_options", {}},
        {"security.missing_referrer_policy", "missing"}}},
      {"nosniff in mixed case, frame-ancestors in the policy",
       headers({{"strict-transport-security", "max-age=1"},
                {"content-security-policy", "Frame-Ancestors 'none'"},
                {"x-content-type-options", "NoSniff"},
                {"referrer-policy", "no-referrer, strict-origin"}}),
       {}},
      {"only the first nosniff header counts, a policy without frame-ancestors",
       headers({{"strict-transport-security", "max-age=1"},
                {"content-security-policy", "default-src 'self'"},
                {"x-content-type-options", "none"},
                {"X-Content-Type-Options", "nosniff"},
                {"referrer-policy", "no-referrer, unsafe-url"}}),
       {{"security.missing_x_content_type_options", {}}, {"security.missing_x_frame_options", {}},
        {"security.missing_referrer_policy", "unsafe: no-referrer, unsafe-url"}}},
      {"an empty referrer policy",
       [](auto& p, auto&) { p.fetch.headers.back() = {"Referrer-Policy", ""}; },
       {{"security.missing_referrer_policy", "unsafe: "}}},
      {"no HSTS needed over http",
       [](auto& p, auto&) {
         p.url = "http://example.com/a";
         // Removes Strict-Transport-Security, which relies on its being first in kSafeHeaders. The
         // empty referrer policy case relies in the same way on Referrer-Policy being last, so
         // reordering that list breaks both.
         p.fetch.headers.erase(p.fetch.headers.begin());
       },
       {}},
      {"a redirect", [](auto& p, auto&) { p.fetch.status = 301; p.fetch.headers.clear(); }, {}},
      {"a pdf",
       [](auto& p, auto&) {
         // The parsed data stays in place, so the resource type alone keeps the header rules from
         // running.
         p.resource_type = core::ResourceType::pdf;
         p.fetch.headers.clear();
       },
       {}},
      {"an html page whose parse failed",
       [](auto& p, auto&) {
         // Type and status still qualify here; only the absent data stops the header rules.
         p.data.reset();
         p.fetch.headers.clear();
       },
       {}},
  };
  // "security.missing_x_" covers both the content-type-options and the frame-options rule.
  testing::expect_cases(cases,
                        {"security.missing_hsts", "security.missing_csp", "security.missing_x_",
                         "security.missing_referrer_policy"},
                        https_page());
}

TEST(SecurityRules, FormsAndLinks) {
  using core::LinkKind;
  const std::vector<RuleCase> cases = {
      {"mixed content on https",
       [](auto& p, auto&) {
         // The third link is a plain hyperlink, so its http target is not mixed content. The
         // capitals of the second survive into the detail.
         p.data->links = {link_to("http://cdn.test/i.png", LinkKind::image),
                          link_to("HTTP://cdn.test/f.html", LinkKind::iframe),
                          link_to("http://other.test/page")};
       },
       {{"security.mixed_content", "http://cdn.test/i.png, HTTP://cdn.test/f.html"}}},
      {"a form posting over http from https",
       [](auto& p, auto&) {
         // The leading blank and the capitals check that the comparison trims and ignores case
         // while the detail keeps the text as written.
         p.data->forms = {core::FormInfo{std::string(" HTTP://example.com/post"), {}},
                          core::FormInfo{std::nullopt, {}}};
       },
       {{"security.form_url_insecure", " HTTP://example.com/post"}}},
      {"two forms on an http page",
       [](auto& p, auto&) {
         // The http action is not reported on an http page; the finding counts the forms instead,
         // including the one without an action.
         p.url = "http://example.com/a";
         p.data->forms = {core::FormInfo{std::string("http://example.com/post"), {}},
                          core::FormInfo{}};
       },
       {{"security.form_on_http_url", "2 form(s)"}}},
      {"new windows to other sites",
       [](auto& p, auto&) {
         // Each variant differs from the unsafe link in what should clear it: `safe` has noopener,
         // `own` stays on the page's site under www, and `no_target` opens no new window.
         core::Link unsafe = link_to("https://other.test/x");
         unsafe.target = "_BLANK";
         unsafe.rel = "nofollow";
         core::Link safe = unsafe;
         safe.to = "https://other.test/y";
         safe.rel = "nofollow noopener";
         core::Link own = unsafe;
         own.to = "https://www.example.com/z";
         core::Link no_target = link_to("https://other.test/w");
         p.data->links = {unsafe, safe, own, no_target};
       },
       {{"security.unsafe_cross_origin_links", "https://other.test/x"}}},
      {"scheme-less resources on http too",
       [](auto& p, auto&) {
         // On an http page mixed content stays silent, so the finding comes from the path type
         // alone. The second link has that path type too but is a hyperlink, not a loaded
         // resource.
         p.url = "http://example.com/a";
         core::Link script = link_to("http://cdn.test/a.js", LinkKind::js);
         script.path_type = core::PathType::protocol_relative;
         core::Link page = link_to("http://cdn.test/b");
         page.path_type = core::PathType::protocol_relative;
         p.data->links = {script, page};
       },
       {{"security.protocol_relative_resource_links", "http://cdn.test/a.js"}}},
  };
  testing::expect_cases(cases,
                        {"security.mixed_content", "security.form_", "security.unsafe_cross_origin_links",
                         "security.protocol_relative_resource_links"},
                        https_page());
}

}  // namespace
}  // namespace quarnel::analysis
