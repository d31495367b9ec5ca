/*
 * Appends the serialized form of a URL's host to a caller's string and reports its kind. Brackets
 * select IPv6, a non-special scheme selects percent-encoding, and the rest is a domain that may
 * turn out to be an IPv4 address. Plain ASCII domains are lower-cased directly in the output,
 * while those with escapes, non-ASCII bytes or an "xn--" label are decoded and mapped first. A
 * failure leaves the output at its earlier length.
 */
#include "core/url/host.h"

#include "core/encoding/utf8.h"
#include "core/url/idna.h"
#include "core/url/ip_address.h"
#include "core/url/percent_encode.h"

namespace quarnel::core {
namespace {

// Forbidden host code points: NUL TAB LF CR space # / : < > ? @ [ \ ] ^ |.
// Forbidden domain code points add the other C0 controls, % and DEL.
constexpr uint8_t kForbiddenHost = 1, kForbiddenDomain = 2;

struct ForbiddenTable {
  uint8_t v[128] = {};
  constexpr ForbiddenTable() {
    // The length is explicit because the list starts with NUL, where a view made from the bare
    // literal would end.
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18))
      v[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
    for (int i = 0; i < 0x20; ++i) v[i] |= kForbiddenDomain;
    v['%'] |= kForbiddenDomain;
    v[0x7F] |= kForbiddenDomain;
  }
};
constexpr ForbiddenTable kForbidden;

// Bytes from 128 up never match, which lets UTF-8 through and keeps the index inside the table.
bool has_forbidden(std::string_view s, uint8_t kind) {
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 128 && (kForbidden.v[b] & kind)) return true;
  }
  return false;
}

// "%" is barred from domains but not here, so an opaque host may hold escapes.
Result<HostType, UrlError> parse_opaque_host(std::string_view input, std::string& out) {
  if (has_forbidden(input, kForbiddenHost)) return fail(UrlError::kInvalidHostCharacter);
  size_t before = out.size();
  percent_encode_append(input, EncodeSet::kC0Control, out);
  return out.size() == before ? HostType::kEmpty : HostType::kOpaque;
}

// Domain whose bytes are plain ASCII with nothing to decode or map: the
// common case, handled without allocating.
bool is_simple_ascii_domain(std::string_view s) {
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80 || b == '%') return false;
  }
  return true;
}

// The check runs on the decoded and mapped text because decoding can produce delimiters: "a%2Fb"
// arrives as "a/b" and is refused. `out` is written after the checks have passed.
Result<HostType, UrlError> finish_domain(std::string_view ascii, std::string& out) {
  if (has_forbidden(ascii, kForbiddenDomain)) return fail(UrlError::kInvalidDomainCharacter);
  if (ends_in_a_number(ascii)) {
    auto v4 = parse_ipv4(ascii);
    if (!v4) return fail(UrlError::kInvalidIpv4);
    append_ipv4(*v4, out);
    return HostType::kIpv4;
  }
  out.append(ascii);
  return HostType::kDomain;
}

}  // namespace

Result<HostType, UrlError> parse_host(std::string_view input, bool special, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(UrlError::kInvalidIpv6);
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return fail(UrlError::kInvalidIpv6);
    out.push_back('[');
    append_ipv6(*v6, out);
    out.push_back(']');
    return HostType::kIpv6;
  }
  if (!special) return parse_opaque_host(input, out);
  if (input.empty()) return fail(UrlError::kEmptyHost);

  if (is_simple_ascii_domain(input)) {
    bool ace = false;
    // A label starts at index 0 or after a dot, so "a.xn--b" matches at 2 and "axn--b" does not. A
    // match takes the longer path, where domain_to_ascii processes the Punycode.
    for (size_t i = 0; i + 4 <= input.size(); ++i) {
      if ((i == 0 || input[i - 1] == '.') && (input[i] | 0x20) == 'x' &&
          (input[i + 1] | 0x20) == 'n' && input[i + 2] == '-' && input[i + 3] == '-') {
        ace = true;
        break;
      }
    }
    if (!ace) {
      // Lower-case in place at the end of `out`, then validate that slice.
      size_t start = out.size();
      out.append(input);
      for (size_t i = start; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] += 'a' - 'A';
      std::string_view ascii(out.data() + start, out.size() - start);
      if (has_forbidden(ascii, kForbiddenDomain)) {
        out.resize(start);
        return fail(UrlError::kInvalidDomainCharacter);
      }
      if (ends_in_a_number(ascii)) {
        auto v4 = parse_ipv4(ascii);
        // Parsing has to come first, since `ascii` views the very bytes dropped here to make room
        // for the serialized address.
        out.resize(start);
        if (!v4) return fail(UrlError::kInvalidIpv4);
        append_ipv4(*v4, out);
        return HostType::kIpv4;
      }
      return HostType::kDomain;
    }
  }

  std::string domain = percent_decode_to_utf8(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii.ok()) return fail(ascii.error());
  return finish_domain(*ascii, out);
}

}  // namespace quarnel::core
