/*
 * Turns the outcome of a fetch into findings about the answer and its size. A URL blocked by
 * robots.txt is judged by one small table and any other URL by the status table, never by both.
 * The status rules read the effective status, which can differ from the status of the last fetch
 * when redirects were followed. They share one test for a broken body, so that a 2xx answer is
 * reported either as a success or as no response. The size rules have an entry point of their own.
 */
#include "analysis/rules/response_code_rules.h"

#include <fmt/format.h>

#include <algorithm>

#include "analysis/redirect_chain.h"
#include "core/records/page_cut.h"

namespace quarnel::analysis {
namespace {

using core::ResourceType;

constexpr std::uint64_t kGooglebotLimitBytes = 15 * 1024 * 1024;

// Both ends are included. A status outside 200 to 599, such as 600, matches none of the class
// rules.
bool in_range(std::uint16_t status, int low, int high) { return status >= low && status <= high; }

// The recorded size can exceed the bytes held. With 10 bytes held and a recorded size of 15728641,
// the latter counts.
std::uint64_t response_size(const core::FetchResult& fetch) {
  return std::max<std::uint64_t>(fetch.body.size(), fetch.size_bytes);
}

// HTML and PDF files are not among these, so when blocked they raise only blocked_by_robots.
bool is_page_resource(ResourceType type) {
  return type == ResourceType::js || type == ResourceType::css || type == ResourceType::image ||
         type == ResourceType::media || type == ResourceType::font;
}

// A page that robots.txt disallows gets these and nothing else of the group.
constexpr Rule<RuleContext> kBlockedRules[] = {
    {"response_codes.blocked_by_robots", [](const RuleContext&) { return raise(); }},
    {"response_codes.blocked_resource",
     [](const RuleContext& c) { return raise_if(is_page_resource(c.page.resource_type)); }},
};

// A 2xx answer whose body broke off is no successful response: it reads as
// unreachable, with its error. One cut for its size is the page's answer,
// told by its own finding.
bool body_failed(const RuleContext& c) {
  // The range check limits this to 2xx: a 404 whose body broke off stays a client error.
  return c.page.fetch.error.has_value() && !core::cut_for_size(c.page.fetch) && in_range(c.effective_status, 200, 299);
}

// The rules run independently, so one answer may raise several: a 302 gives both redirection_3xx
// and redirect_temporary.
constexpr Rule<RuleContext> kStatusRules[] = {
    {"response_codes.no_response",
     [](const RuleContext& c) {
       // Status 0 after recorded hops is not a missing answer, because a server did reply with a
       // redirect.
       const bool no_answer = c.effective_status == 0 && c.page.fetch.redirect_chain.empty();
       if (!no_answer && !body_failed(c)) return pass();
       const auto& error = c.page.fetch.error;
       if (!error) return raise();
       return raise(fmt::format("{}: {}", fetch_error_display_name(error->first), error->second));
     }},
    {"response_codes.success_2xx",
     [](const RuleContext& c) { return raise_if(in_range(c.effective_status, 200, 299) && !body_failed(c)); }},
    {"response_codes.redirection_3xx",
     [](const RuleContext& c) {
       if (!in_range(c.effective_status, 300, 399)) return pass();
       // The finding is raised even if no chain can be walked; only its detail is then empty.
       const auto chain = walk_redirect_chain(c.page);
       return raise(chain ? chain->final_url : std::string());
     }},
    {"response_codes.redirect_temporary",
     [](const RuleContext& c) {
       const auto s = c.effective_status;
       // 301 and 308 are permanent and 304 is no redirect to another place, so they get the 3xx
       // finding alone.
       return raise_if(s == 302 || s == 303 || s == 307);
     }},
    {"response_codes.client_error_4xx",
     [](const RuleContext& c) {
       if (!in_range(c.effective_status, 400, 499)) return pass();
       return raise(std::to_string(c.effective_status));
     }},
    {"response_codes.server_error_5xx",
     [](const RuleContext& c) {
       if (!in_range(c.effective_status, 500, 599)) return pass();
       return raise(std::to_string(c.effective_status));
     }},
    {"validation.page_cut",
     [](const RuleContext& c) {
       std::optional<std::string> reason = core::page_cut_reason(c.page);
       return reason ? raise(std::move(*reason)) : pass();
     }},
    {"response_codes.slow_response",
     [](const RuleContext& c) {
       const auto ms = c.page.fetch.response_ms;
       // The limit itself is allowed: at 1800 ms, only 1801 and above are slow. Status 0 is left
       // out, as there was no answer to time.
       if (!c.page.is_internal || c.effective_status == 0 || ms <= c.thresholds().slow_response_ms) {
         return pass();
       }
       return raise(fmt::format("{} ms", ms));
     }},
};

constexpr Rule<RuleContext> kSizeRules[] = {
    {"images.over_size",
     [](const RuleContext& c) {
       const std::uint64_t size = response_size(c.page.fetch);
       if (c.page.resource_type != ResourceType::image || size <= c.thresholds().image_max_bytes) {
         return pass();
       }
       return raise(fmt::format("{} bytes", size));
     }},
    {"validation.resource_over_15mb",
     [](const RuleContext& c) {
       const std::uint64_t size = response_size(c.page.fetch);
       const ResourceType type = c.page.resource_type;
       // Images have their own limit in the rule above and HTML has its own finding in the
       // structure rules, so neither is reported a second time here.
       if (type == ResourceType::html || type == ResourceType::image || size <= kGooglebotLimitBytes) {
         return pass();
       }
       return raise(fmt::format("{} bytes", size));
     }},
};

}  // namespace

std::string_view fetch_error_display_name(core::FetchErrorKind kind) {
  // Without a default case, compilers can warn when a new kind is added and not named here.
  switch (kind) {
    case core::FetchErrorKind::dns: return "Dns";
    case core::FetchErrorKind::connection_refused: return "ConnectionRefused";
    case core::FetchErrorKind::timeout: return "Timeout";
    case core::FetchErrorKind::tls: return "Tls";
    case core::FetchErrorKind::too_large: return "TooLarge";
    case core::FetchErrorKind::blocked_by_robots: return "BlockedByRobots";
    case core::FetchErrorKind::other: return "Other";
  }
  // Reached only by a value outside the named kinds; without it the function would end without
  // returning.
  return "Other";
}

// The early return matters: a blocked URL with status 0 would otherwise also be reported as having
// no response.
void check_response_code_rules(RuleContext& context) {
  if (context.page.blocked_by_robots) {
    run_rules<RuleContext>(context, context, kBlockedRules);
    return;
  }
  run_rules<RuleContext>(context, context, kStatusRules);
}

// These rules check neither the status nor whether the page is internal, so the caller must select
// the pages first.
void check_resource_size_rules(RuleContext& context) {
  run_rules<RuleContext>(context, context, kSizeRules);
}

}  // namespace quarnel::analysis
