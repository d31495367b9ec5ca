/*
 * Turns the text of robots meta elements and X-Robots-Tag values into tokens and applies those
 * that concern the crawl to a Directives record. Both sources share split_directive_tokens; header
 * values then pass through applied_x_robots_tokens, which drops tokens meant for other agents. The
 * raw values are kept in the record too, and applied_robots_tokens later derives the token list
 * again from them, so it needs the same user agent that was used when they were applied.
 */
#include "parse/robots_directives.h"

#include <re2/re2.h>

#include <array>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::parse {
namespace {

using core::text::ascii_lower;
using core::text::trim_white_space;

// Splits "name: rest" at the first colon, as the name part admits none: "googlebot: max-snippet:
// 5" gives "googlebot" and "max-snippet: 5". The pattern is compiled once, on the first call.
const re2::RE2& directive_line_pattern() {
  static const re2::RE2 pattern(R"(^([A-Za-z0-9_\-]+)\s*:\s*(.*)$)");
  return pattern;
}

constexpr std::array<std::string_view, 14> kWords = {
    "all",       "none",         "index", "noindex", "follow", "nofollow",    "noarchive",
    "nocache",   "nosnippet",    "noimageindex", "noodp", "noydir", "notranslate",
    "indexifembedded"};
// These count as directives only with a colon after them; a bare "max-snippet" is unknown.
constexpr std::array<std::string_view, 4> kValueNames = {"max-snippet", "max-image-preview",
                                                          "max-video-preview",
                                                          "unavailable_after"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view word) {
  for (std::string_view w : list) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

// Decides by name alone, in any case and with spaces around the name; the value after the colon is
// not checked.
bool is_known_directive(std::string_view token) {
  const std::string t = ascii_lower(trim_white_space(token));
  if (contains(kWords, t)) return true;
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos) return false;
  return contains(kValueNames, std::string(trim_white_space(std::string_view(t).substr(0, colon))));
}

std::vector<std::string> split_directive_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // The bound is inclusive so that empty text and a trailing comma end in one empty piece, which
  // is dropped; the last piece sets start past the size and ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = trim_white_space(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    // A piece continues the date unless it is a directive or has the "name:" form. In
    // "unavailable_after: Mon, 1 Jan, noindex" the piece "1 Jan" is joined back and "noindex"
    // starts a new token. The search looks anywhere in the token, since an agent prefix may stand
    // before the name.
    if (!tokens.empty() &&
        ascii_lower(tokens.back()).find("unavailable_after") != std::string::npos &&
        !is_known_directive(piece) &&
        !re2::RE2::FullMatch(re2::StringPiece(piece.data(), piece.size()),
                             directive_line_pattern())) {
      tokens.back() += ", ";
      tokens.back() += piece;
    } else {
      tokens.emplace_back(piece);
    }
  }
  return tokens;
}

void apply_directive(core::Directives& d, std::string_view token) {
  core::apply_robots_directive(d, token);
}

void apply_meta_robots(core::Directives& d, std::string_view content, bool outside_head) {
  // The stored copy is lower case, but the tokens below are cut from the original content, so a
  // date value reaches the record in its own case.
  d.meta_robots.push_back(ascii_lower(trim_white_space(content)));
  if (outside_head) d.outside_head = true;
  for (const std::string& token : split_directive_tokens(content)) apply_directive(d, token);
}

std::vector<std::string> applied_x_robots_tokens(std::string_view value, std::string_view robots_user_agent) {
  std::vector<std::string> applied;
  const std::string own = ascii_lower(robots_user_agent);
  // Tokens before the first prefix address everyone. The flag is local, so a prefix does not carry
  // over into the next header value.
  bool applies = true;
  for (const std::string& token : split_directive_tokens(value)) {
    // Known directives must be tested before the pattern: "max-snippet:10" also has the "name:
    // rest" form and would otherwise be taken for an agent, switching off the tokens after it.
    if (is_known_directive(token)) {
      if (applies) applied.emplace_back(trim_white_space(token));
      continue;
    }
    std::string agent;
    std::string rest;
    if (re2::RE2::FullMatch(token, directive_line_pattern(), &agent, &rest)) {
      agent = ascii_lower(agent);
      applies = agent == "robots" || agent == "googlebot" || (!own.empty() && agent == own);
      // The prefixed token may carry the first directive itself: "googlebot: noindex, nofollow"
      // adds "noindex" here and "nofollow" on the next round.
      if (applies && is_known_directive(rest)) applied.emplace_back(trim_white_space(rest));
    }
  }
  return applied;
}

void apply_x_robots_tag(core::Directives& d, std::string_view value,
                        std::string_view robots_user_agent) {
  d.x_robots.push_back(ascii_lower(trim_white_space(value)));
  for (const std::string& token : applied_x_robots_tokens(value, robots_user_agent)) apply_directive(d, token);
}

// Meta tokens come first, then header tokens, with duplicates kept.
std::vector<std::string> applied_robots_tokens(const core::Directives& directives,
                                               std::string_view robots_user_agent) {
  std::vector<std::string> tokens;
  for (const std::string& content : directives.meta_robots) {
    for (const std::string& token : split_directive_tokens(content)) tokens.push_back(ascii_lower(token));
  }
  for (const std::string& value : directives.x_robots) {
    for (const std::string& token : applied_x_robots_tokens(value, robots_user_agent)) tokens.push_back(ascii_lower(token));
  }
  return tokens;
}

core::Directives x_robots_directives(const std::vector<core::Header>& headers,
                                     std::string_view robots_user_agent) {
  core::Directives directives;
  for (const auto& [name, value] : headers) {
    if (core::text::ascii_iequals(name, "x-robots-tag")) apply_x_robots_tag(directives, value, robots_user_agent);
  }
  return directives;
}

// The flag for none counts by itself, so a record with just that one set gives the right answer
// here and in says_nofollow.
bool says_noindex(const core::Directives& directives) { return directives.noindex || directives.none; }

bool says_nofollow(const core::Directives& directives) { return directives.nofollow || directives.none; }

}  // namespace quarnel::parse
