/*
 * Sums up a fetch's recorded hops, status, headers and error text as one RedirectChain.
 * walk_redirect_chain chooses the path: recorded hops go to followed_chain, a 3xx answer without
 * hops to unfollowed_chain, and the rest gives no chain. Both paths judge loops on URLs cut by
 * strip_fragment, so two that differ only after "#" count as one.
 */
#include "analysis/redirect_chain.h"

#include <set>

#include "analysis/text_functions.h"
#include "core/text/ascii.h"
#include "core/url/url.h"
#include "fetch/header_text.h"

namespace quarnel::analysis {
namespace {

bool is_redirect_status(std::uint16_t status) { return status >= 300 && status <= 399; }

// Where the last hop's Location leads: resolved against the hop's own URL
// when both parse, else the Location as recorded.
std::string next_url(const core::RedirectHop& last) {
  auto base = core::Url::parse(last.url);
  if (base) {
    auto resolved = core::Url::parse(trim(last.location), *base);
    if (resolved) return std::string(resolved->href());
  }
  return last.location;
}

// Needs at least one recorded hop, since back() is called on the list; walk_redirect_chain checks
// this first.
RedirectChain followed_chain(const core::PageRecord& page) {
  const core::FetchResult& fetch = page.fetch;
  RedirectChain chain;
  for (const core::RedirectHop& hop : fetch.redirect_chain) chain.hops.emplace_back(hop.url, hop.status);
  chain.final_url =
      fetch.final_url.empty() ? fetch.redirect_chain.back().location : fetch.final_url;

  std::set<std::string, std::less<>> visited;
  bool hop_loop = false;
  for (const core::RedirectHop& hop : fetch.redirect_chain) {
    if (!visited.emplace(strip_fragment(hop.url)).second) hop_loop = true;
  }
  const std::string next = next_url(fetch.redirect_chain.back());
  // Hops /a and /b, the last with Location "/a", repeat no hop, but the resolved Location was
  // visited, so this is true.
  const bool next_loop = visited.count(strip_fragment(next)) != 0;

  const std::string message = fetch.error ? core::text::ascii_lower(fetch.error->second) : "";
  // Tested before "redirect loop", so a message with both phrases lands here, where the next URL
  // is left out and only a repeated hop makes a loop.
  if (fetch.error && message.find("too many redirects") != std::string::npos) {
    chain.is_loop = hop_loop;
  } else if (fetch.error && message.find("redirect loop") != std::string::npos) {
    chain.is_loop = true;
  } else {
    chain.is_loop = hop_loop || next_loop;
  }
  if (!chain.is_loop && fetch.status != 0 && !is_redirect_status(fetch.status)) {
    chain.final_status = fetch.status;
  }
  return chain;
}

// A redirect answer that the fetcher did not follow.
RedirectChain unfollowed_chain(const core::PageRecord& page) {
  const core::FetchResult& fetch = page.fetch;
  std::string location = fetch::header_value(fetch.headers, "location").value_or(fetch.final_url);
  RedirectChain chain;
  chain.hops.emplace_back(page.url, fetch.status);
  chain.is_loop = strip_fragment(location) == strip_fragment(page.url);
  chain.final_url = std::move(location);
  return chain;
}

}  // namespace

std::uint16_t effective_status(const core::FetchResult& fetch) {
  const auto& hops = fetch.redirect_chain;
  return !hops.empty() && hops.front().status != 0 ? hops.front().status : fetch.status;
}

std::string_view strip_fragment(std::string_view text) {
  // With no "#", find gives npos and substr keeps the whole text. The result is a view into the
  // caller's text and must not outlive it.
  return text.substr(0, text.find('#'));
}

std::optional<RedirectChain> walk_redirect_chain(const core::PageRecord& page) {
  if (!page.fetch.redirect_chain.empty()) return followed_chain(page);
  if (!is_redirect_status(page.fetch.status)) return std::nullopt;
  return unfollowed_chain(page);
}

}  // namespace quarnel::analysis
