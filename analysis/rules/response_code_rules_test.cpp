/*
 * Pins down which findings each kind of answer raises, and with what detail text. The first table
 * covers blocked URLs, the status classes, redirects, broken or cut bodies and the slow limit. The
 * second covers sizes around the image and 15 MiB limits, and the last test covers the names of
 * the error kinds. Each case edits a starting page that answers 200, or replaces it with a
 * resource of another type.
 */
#include "analysis/rules/response_code_rules.h"

#include "analysis/rules/rule_cases.h"
#include "core/records/page_cut.h"

namespace quarnel::analysis {
namespace {

using testing::Expected;
using testing::RuleCase;

// A body that really holds n bytes, for cases where its own length must decide and not the
// recorded size.
core::Bytes bytes(std::size_t n) { return core::Bytes(n, 'x'); }

TEST(ResponseCodeRules, ClassifyTheAnswer) {
  using core::ResourceType;
  // The expected lists are complete for the watched ids, so a case that leaves the status at 200
  // must also name success_2xx, as the slow one does.
  const std::vector<RuleCase> cases = {
      {"blocked stylesheet, external",
       [](auto& p, auto&) {
         // The status is 0, yet no_response is not expected, because a blocked URL never reaches
         // the status rules. Being external makes no difference here.
         p = testing::resource("https://cdn.test/a.css", ResourceType::css, 0);
         p.is_internal = false;
         p.blocked_by_robots = true;
       },
       {{"response_codes.blocked_by_robots", {}}, {"response_codes.blocked_resource", {}}}},
      {"blocked html page", [](auto& p, auto&) { p.blocked_by_robots = true; },
       {{"response_codes.blocked_by_robots", {}}}},
      {"blocked pdf",
       [](auto& p, auto&) {
         // A PDF is not one of the resource types a page is built from, so blocked_resource stays
         // away.
         p = testing::resource("https://a.test/f.pdf", ResourceType::pdf, 0);
         p.blocked_by_robots = true;
       },
       {{"response_codes.blocked_by_robots", {}}}},
      {"200", nullptr, {{"response_codes.success_2xx", {}}}},
      {"304", [](auto& p, auto&) { p.fetch.status = 304; },
       {{"response_codes.redirection_3xx", "https://example.com/a"}}},
      {"307 with a location",
       [](auto& p, auto&) {
         p.fetch.status = 307;
         // The Location header supplies the target shown in the detail. The 304 and 308 cases have
         // none and show the page's own URL.
         p.fetch.headers = {{"Location", "https://example.com/b"}};
       },
       {{"response_codes.redirection_3xx", "https://example.com/b"}, {"response_codes.redirect_temporary", {}}}},
      {"308", [](auto& p, auto&) { p.fetch.status = 308; },
       {{"response_codes.redirection_3xx", "https://example.com/a"}}},
      {"302 then 200 is judged 302",
       [](auto& p, auto&) {
         // The page keeps its own status of 200, but the recorded hop makes the effective status
         // 302. Hence success_2xx is not expected.
         p.fetch.redirect_chain = {testing::hop(p.url, 302, "/b")};
         p.fetch.final_url = "https://example.com/b";
       },
       {{"response_codes.redirection_3xx", "https://example.com/b"}, {"response_codes.redirect_temporary", {}}}},
      {"404", [](auto& p, auto&) { p.fetch.status = 404; }, {{"response_codes.client_error_4xx", "404"}}},
      {"599", [](auto& p, auto&) { p.fetch.status = 599; }, {{"response_codes.server_error_5xx", "599"}}},
      {"600", [](auto& p, auto&) { p.fetch.status = 600; }, {}},
      {"timeout",
       [](auto& p, auto&) {
         // Without hops, status 0 means no answer. The detail joins the name of the error kind and
         // its message with a colon.
         p.fetch.status = 0;
         p.fetch.error = core::FetchError{core::FetchErrorKind::timeout, "no answer in 30 s"};
       },
       {{"response_codes.no_response", "Timeout: no answer in 30 s"}}},
      // Cut for its size, an answer is still the server's: the cut has its
      // own finding, naming the size and the limit.
      {"200 whose body passed the size limit",
       [](auto& p, auto&) {
         // The error is set while the status stays 200. Since too_large marks a cut and not a
         // failure, the page remains a success; compare the timed-out body further down.
         p.fetch.error = core::FetchError{core::FetchErrorKind::too_large, "body exceeds limit of 40 bytes"};
       },
       {{"response_codes.success_2xx", {}}, {"validation.page_cut", "body exceeds limit of 40 bytes"}}},
      // An older crawl's record of a body announced past the limit, of
      // which nothing was read.
      {"200 announced past the size limit",
       [](auto& p, auto&) {
         // Even with no bytes held, the answer counts as cut and not as failed, and the detail
         // repeats the error message unchanged.
         p.fetch.body.clear();
         p.fetch.error =
             core::FetchError{core::FetchErrorKind::too_large, "content-length 200000000 exceeds limit 52428800"};
       },
       {{"response_codes.success_2xx", {}}, {"validation.page_cut", "content-length 200000000 exceeds limit 52428800"}}},
      {"HTML cut by the parse",
       [](auto& p, auto&) { p.data->size_cut_at = 1000; },
       {{"response_codes.success_2xx", {}}, {"validation.page_cut", "HTML cut to 1000 bytes at the page size limit"}}},
      {"a response header too large for the client is no answer",
       [](auto& p, auto&) {
         // The same too_large kind as in the cut cases, but here it concerns the headers and the
         // status is 0. It must therefore read as no response and raise no page_cut.
         p.fetch.status = 0;
         p.fetch.error = core::FetchError{core::FetchErrorKind::too_large, core::header_refused_message(204801, 102400)};
       },
       {{"response_codes.no_response", "TooLarge: response headers of at least 204801 bytes exceed the limit of 102400 bytes"}}},
      {"200 whose body timed out",
       [](auto& p, auto&) {
         // Differs from the size-limit case only in the error, and that reverses the verdict:
         // success_2xx disappears and no_response takes its place.
         p.fetch.error = core::FetchError{core::FetchErrorKind::timeout, "operation timed out"};
       },
       {{"response_codes.no_response", "Timeout: operation timed out"}}},
      {"404 whose body broke off keeps its status",
       [](auto& p, auto&) {
         // The error is ignored because 404 lies outside 200 to 299, so the status finding stands
         // and no_response is not added.
         p.fetch.status = 404;
         p.fetch.error = core::FetchError{core::FetchErrorKind::other, "connection reset by peer"};
       },
       {{"response_codes.client_error_4xx", "404"}}},
      {"no answer and no error", [](auto& p, auto&) { p.fetch.status = 0; },
       {{"response_codes.no_response", {}}}},
      {"status 0 after hops",
       [](auto& p, auto&) {
         // The hop rules out no_response, and 0 belongs to no status class, so nothing is raised.
         p.fetch.status = 0;
         p.fetch.redirect_chain = {testing::hop(p.url, 0, "/b")};
       },
       {}},
      {"response as slow as the limit", [](auto& p, auto&) { p.fetch.response_ms = 1800; },
       {{"response_codes.success_2xx", {}}}},
      {"one millisecond slower", [](auto& p, auto&) { p.fetch.response_ms = 1801; },
       {{"response_codes.success_2xx", {}}, {"response_codes.slow_response", "1801 ms"}}},
  };
  testing::expect_cases(cases, {"response_codes.", "validation.page_cut"});
}

TEST(ResourceSizeRules, MeasureTheLargerOfBodyAndSize) {
  using core::ResourceType;
  const std::vector<RuleCase> cases = {
      {"heavy image",
       [](auto& p, auto&) {
         p = testing::resource("https://example.com/i.png", ResourceType::image);
         // Only the recorded size is set, which shows that a large body need not be held for the
         // rule to fire.
         p.fetch.size_bytes = 153601;
       },
       {{"images.over_size", "153601 bytes"}}},
      {"heavy image answering 404",
       [](auto& p, auto&) {
         // The same weight as the case before. The error status alone keeps it silent, as sizes
         // are judged only for 2xx answers.
         p = testing::resource("https://example.com/i.png", ResourceType::image, 404);
         p.fetch.size_bytes = 153601;
       },
       {}},
      {"20 MiB pdf",
       [](auto& p, auto&) {
         p = testing::resource("https://example.com/f.pdf", ResourceType::pdf);
         // 20 * 1024 * 1024 is 20971520. A PDF is neither HTML nor an image, so the general
         // resource limit applies to it.
         p.fetch.size_bytes = 20 * 1024 * 1024;
       },
       {{"validation.resource_over_15mb", "20971520 bytes"}}},
      {"exactly 15 MiB of script",
       [](auto& p, auto&) {
         p = testing::resource("https://example.com/a.js", ResourceType::js);
         // Exactly 15728640 bytes, held as a real body: the limit itself is still allowed.
         p.fetch.body = bytes(15 * 1024 * 1024);
       },
       {}},
      {"body cut at the limit, size decides",
       [](auto& p, auto&) {
         p = testing::resource("https://example.com/a.js", ResourceType::js);
         // The 10 bytes held are far below the limit, while the recorded size is one byte above
         // it. Judging by the body alone would miss this file.
         p.fetch.body = bytes(10);
         p.fetch.size_bytes = 15 * 1024 * 1024 + 1;
       },
       {{"validation.resource_over_15mb", "15728641 bytes"}}},
      {"20 MiB html page is not a resource",
       [](auto& p, auto&) { p.fetch.size_bytes = 20 * 1024 * 1024; }, {}},
  };
  testing::expect_cases(cases, {"images.over_size", "validation.resource_over_15mb"});
}

TEST(ResponseCodeRules, FetchErrorNames) {
  using K = core::FetchErrorKind;
  // The loop checks just the pairs written here, so a new error kind needs its own entry to be
  // covered.
  const std::pair<K, std::string_view> names[] = {
      {K::dns, "Dns"},     {K::connection_refused, "ConnectionRefused"}, {K::timeout, "Timeout"},
      {K::tls, "Tls"},     {K::too_large, "TooLarge"}, {K::blocked_by_robots, "BlockedByRobots"},
      {K::other, "Other"}};
  for (const auto& [kind, name] : names) EXPECT_EQ(fetch_error_display_name(kind), name);
}

}  // namespace
}  // namespace quarnel::analysis
