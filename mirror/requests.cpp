// The requests of a mirror run: the builder every request goes through, the
// bounded fetch of robots files and sitemaps (redirects followed by hand,
// never paced or rate-limited), and the robots rules of each origin, fetched
// once per run and origin.
#include <boost/asio/use_awaitable.hpp>

#include <spdlog/spdlog.h>

#include "core/robots/robots_answer.h"
#include "core/text/ascii.h"
#include "core/text/bounded_number.h"
#include "core/text/unicode.h"
#include "fetch/header_text.h"
#include "fetch/http_auth.h"
#include "mirror/filter.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace {

constexpr std::uint32_t kRobotsRedirects = 5;

bool same_origin_key(const core::Url& a, const core::Url& b) {
  return a.scheme() == b.scheme() && host_key(a) == host_key(b);
}

bool is_visible_text(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (core::text::ascii_iequals(n, name)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> visible_header(const fetch::HeaderPairs& headers,
                                          std::string_view name) {
  auto value = fetch::header_value(headers, name);
  if (!value || !is_visible_text(*value)) return std::nullopt;
  return value;
}

fetch::TransportRequest build_mirror_request(const RunState& run, const core::Url& url,
                                             const Item& item) {
  const MirrorEngine& engine = run.engine;
  const MirrorOptions& options = engine.options;
  // Name and value, later ones replacing earlier ones of the same name.
  std::vector<std::pair<std::string, std::string>> headers{{"Accept-Encoding", "identity"},
                                                           {"Accept", "*/*"},
                                                           {"User-Agent", engine.client->user_agent()}};
  const auto set = [&headers](std::string name, std::string value) {
    for (auto& [n, v] : headers) {
      if (core::text::ascii_iequals(n, name)) {
        v = std::move(value);
        return;
      }
    }
    headers.emplace_back(std::move(name), std::move(value));
  };
  if (options.referer) {
    set("Referer", *options.referer);
  } else if (item.referer) {
    set("Referer", *item.referer);
  }
  for (const auto& [name, value] : engine.headers) set(name, value);
  // Credentials go only where the user gave them: the scheme, host and
  // port of a start URL.
  if (options.http_user) {
    for (const core::Url& seed : engine.seeds) {
      if (!same_origin_key(seed, url)) continue;
      set("Authorization",
          fetch::basic_authorization(*options.http_user, options.http_password.value_or("")));
      break;
    }
  }
  if (!has_header(engine.headers, "cookie")) {
    std::string cookies = engine.client->cookie_header(url);
    if (!cookies.empty()) set("Cookie", std::move(cookies));
  }
  fetch::TransportRequest request;
  request.url = url_key(url);
  request.header_lines.reserve(headers.size());
  for (auto& [name, value] : headers) request.header_lines.push_back(name + ": " + value);
  return request;
}

core::async::Awaitable<LimitedFetch> fetch_limited(RunState& run, const core::Url& start, std::uint64_t limit,
                                                   std::uint32_t redirect_limit) {
  const auto failed = [](std::uint16_t status, std::string why) {
    LimitedFetch out;
    out.status = status;
    out.failure = std::move(why);
    return out;
  };
  core::Url current = start;
  for (std::uint32_t requests = 0;; ++requests) {
    if (requests > redirect_limit) co_return failed(0, "more than " + std::to_string(redirect_limit) + " redirects");
    Item item;
    item.url = std::string(current.href());
    item.seed = true;
    fetch::TransportRequest request = build_mirror_request(run, current, item);
    request.max_body = limit;
    // A longer body is read to the limit, so what it lists before the cut
    // counts, and the cut is said.
    request.keep_start = true;
    fetch::TransportResponse response = co_await run.transport->perform(std::move(request));
    if (!response.got_response) {
      co_return failed(0, describe_request_error(response.failure.value_or(
                              fetch::SendError{fetch::FetchErrorKind::other, "no response", true})));
    }
    run.engine.client->store_cookies(response.raw_headers, current);
    if (response.status >= 300 && response.status <= 399) {
      std::optional<core::Url> next;
      if (auto location = visible_header(response.raw_headers, "location")) {
        if (auto parsed = core::Url::parse(*location, current)) next = std::move(*parsed);
      }
      if (!next) co_return failed(response.status, http_status_text(response.status) + " with no usable Location");
      current = std::move(*next);
      continue;
    }
    if (response.status < 200 || response.status > 299) {
      co_return failed(response.status, http_status_text(response.status));
    }
    if (response.refused_size) {
      co_return failed(response.status, std::to_string(*response.refused_size) + " bytes, more than " +
                                            std::to_string(limit));
    }
    // A body that broke off ends where it broke.
    LimitedBody body{std::move(response.body), response.cut, std::nullopt};
    if (body.cut && !fetch::header_value(response.raw_headers, "content-encoding")) {
      if (auto length = fetch::header_value(response.raw_headers, "content-length")) {
        if (auto size = core::text::read_bounded_whole(core::text::trim_white_space(*length), 0, UINT64_MAX)) {
          body.size = *size;
        }
      }
    }
    LimitedFetch out;
    out.status = response.status;
    out.body = std::move(body);
    co_return out;
  }
}

std::string robots_key(const core::Url& url) {
  return std::string(url.scheme()) + "://" + host_key(url);
}

std::string robots_agent_name(std::string_view user_agent) {
  const std::size_t end = user_agent.find_first_of("/ ");
  return std::string(user_agent.substr(0, end));
}

namespace {

struct RobotsReply {
  core::robots::RobotsAnswer answer;
  std::string body;     // a 2xx file, read up to core::robots::kMaxRobotsBytes
  std::string failure;  // what went wrong when no answer came
};

// The origin's robots.txt through at most kRobotsRedirects redirects, its
// body read up to the parser's read cap however long the file is (the rest
// is never asked for). A redirect left over, or one whose Location cannot be
// used, is an answer of its own status: no file.
core::async::Awaitable<RobotsReply> fetch_robots_file(RunState& run, const core::Url& start) {
  RobotsReply reply;
  core::Url current = start;
  for (std::uint32_t requests = 0;; ++requests) {
    Item item;
    item.url = std::string(current.href());
    item.seed = true;
    fetch::StreamedResponse response = co_await run.transport->open(build_mirror_request(run, current, item));
    if (!response.body) {
      reply.failure = describe_request_error(
          response.head.failure.value_or(fetch::SendError{fetch::FetchErrorKind::other, "no response", true}));
      co_return reply;
    }
    run.engine.client->store_cookies(response.head.raw_headers, current);
    reply.answer.status = response.head.status;
    if (reply.answer.status >= 300 && reply.answer.status <= 399) {
      if (requests == kRobotsRedirects) co_return reply;
      auto location = visible_header(response.head.raw_headers, "location");
      if (!location) co_return reply;
      auto next = core::Url::parse(*location, current);
      if (!next) co_return reply;
      current = std::move(*next);
      continue;
    }
    if (reply.answer.status < 200 || reply.answer.status > 299) co_return reply;
    while (reply.body.size() < core::robots::kMaxRobotsBytes) {
      fetch::BodyStream::Piece piece = co_await response.body->next();
      reply.body += piece.bytes;
      if (piece.failure) {
        reply.answer.broken_off = reply.body.size() < core::robots::kMaxRobotsBytes;
        reply.failure = describe_request_error(*piece.failure);
        break;
      }
      if (piece.end) break;
    }
    co_return reply;
  }
}

core::async::Awaitable<RobotsEntry> fetch_robots_entry(RunState& run, const core::Url& url,
                                                       const std::string& key) {
  auto robots_url = core::Url::parse("/robots.txt", url);
  if (!robots_url) co_return RobotsEntry{};  // no robots URL for it: nothing is refused
  RobotsReply reply = co_await fetch_robots_file(run, *robots_url);
  RobotsEntry entry;
  const std::string answer = core::robots::robots_answer_text(reply.answer);
  switch (core::robots::robots_standing(reply.answer)) {
    case core::robots::RobotsStanding::file: {
      auto rules = core::robots::RobotsRules::build(run.agent, reply.body);
      if (rules) {
        {
          std::lock_guard lock(run.sitemap_lock);
          for (const std::string& sitemap : rules->sitemaps()) run.sitemap_list.push_back(sitemap);
        }
        entry.rules = std::move(*rules);
      } else if (run.options().robots) {
        spdlog::warn("robots.txt of {} cannot be read for the agent name '{}': the site is treated as without "
                     "robots.txt",
                     key, run.agent);
      }
      break;
    }
    case core::robots::RobotsStanding::none:
      if (run.options().robots) {
        // A missing file is the usual case; anything else is worth a word.
        const bool missing = reply.answer.status == 404 || reply.answer.status == 410;
        const std::string text =
            "robots.txt of " + key + " " + answer + ": the site is treated as without robots.txt";
        if (missing) {
          spdlog::info("{}", text);
        } else {
          spdlog::warn("{}", text);
        }
      }
      break;
    case core::robots::RobotsStanding::disallow_all:
      entry.disallow_all = true;
      entry.why = "robots.txt of " + key + " " + answer + (reply.failure.empty() ? "" : " (" + reply.failure + ")");
      if (run.options().robots) spdlog::warn("{}: nothing of the site is downloaded", entry.why);
      break;
  }
  co_return entry;
}

}  // namespace

core::async::Awaitable<const RobotsEntry*> robots_entry(RunState& run, const core::Url& url) {
  const std::string key = robots_key(url);
  std::shared_ptr<RobotsSlot> slot;
  {
    std::lock_guard lock(run.robots_lock);
    auto& held = run.robots[key];
    if (!held) held = std::make_shared<RobotsSlot>();
    slot = held;
  }
  // A filler that is cancelled on the way leaves the slot empty, and the
  // next waiter fetches.
  auto guard = co_await slot->fill_lock.lock();
  if (!slot->entry) slot->entry = co_await fetch_robots_entry(run, url, key);
  // The slot lives as long as the run's map, and its entry is never changed
  // again.
  co_return &*slot->entry;
}

core::async::Awaitable<RobotsCheck> load_robots(RunState& run, const core::Url& url) {
  const RobotsEntry& entry = *co_await robots_entry(run, url);
  // RFC 9309: a server error or no answer at all leaves the rules unknown,
  // and nothing of the site is fetched. Each of its downloads fails, saying
  // why, as the crawl of such a site fails: the site did not answer as it
  // should, which is no rule of its own refusing the file.
  if (entry.disallow_all) {
    co_return RobotsCheck{false, "disallowed: " + entry.why, true};
  }
  if (!entry.rules || entry.rules->allowed(url.href())) co_return RobotsCheck{};
  co_return RobotsCheck{false, "disallowed by robots.txt", false};
}

}  // namespace quarnel::mirror
