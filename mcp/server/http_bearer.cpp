/*
 * Decides whether an Authorization header value presents the expected token. check_bearer_token
 * screens the bytes, splits off the scheme at the first space and compares sizes before contents,
 * since same_bytes reads both views up to the first one's length.
 */
#include "mcp/server/http_bearer.h"

#include <cstddef>

#include "core/text/unicode.h"

namespace quarnel::mcp {
namespace {

bool visible_ascii_or_tab(std::string_view text) {
  for (unsigned char c : text) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

bool is_bearer_scheme(std::string_view scheme) {
  constexpr std::string_view kBearer = "bearer";
  if (scheme.size() != kBearer.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = scheme[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kBearer[i]) return false;
  }
  return true;
}

// Every byte is looked at whatever the first difference, so the time taken
// tells nothing about where the presented token goes wrong.
bool same_bytes(std::string_view a, std::string_view b) {
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

bool check_bearer_token(std::optional<std::string_view> authorization, std::string_view token) {
  if (!authorization || !visible_ascii_or_tab(*authorization)) return false;
  std::string_view value = core::text::trim_white_space(*authorization);
  const auto space = value.find(' ');
  // Six is the length of "bearer", so "Bearer abc" passes with its space at index 6. A value
  // without a space gives npos and is refused before substr is reached.
  if (space != 6 || !is_bearer_scheme(value.substr(0, space))) return false;
  std::string_view presented = core::text::trim_white_space(value.substr(space + 1));
  if (presented.size() != token.size()) return false;
  return same_bytes(presented, token);
}

}  // namespace quarnel::mcp
