#include "core/url/iri_form.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "core/url/idna.h"

namespace quarnel::core {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_triplet(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == '%' && hex_value(text[at + 1]) >= 0 && hex_value(text[at + 2]) >= 0;
}

bool reads_safely(UChar32 c) {
  if (c == 0xFFFD) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return false;
    default: return true;
  }
}

// One run of %XX triplets: the characters it decodes to where they read
// safely, the triplets themselves elsewhere.
void decode_run(std::string_view run, std::string& out) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(run.size() / 3);
  for (std::size_t at = 0; at < run.size(); at += 3) {
    bytes.push_back(static_cast<std::uint8_t>(hex_value(run[at + 1]) * 16 + hex_value(run[at + 2])));
  }
  const auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    if (bytes[static_cast<std::size_t>(i)] < 0x80) {
      out.append(run.substr(static_cast<std::size_t>(i) * 3, 3));
      ++i;
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes.data(), i, length, c);
    if (c >= 0 && reads_safely(c)) {
      out.append(reinterpret_cast<const char*>(bytes.data() + start), static_cast<std::size_t>(i - start));
    } else {
      out.append(run.substr(static_cast<std::size_t>(start) * 3, static_cast<std::size_t>(i - start) * 3));
    }
  }
}

bool has_ace_label(std::string_view host) {
  for (std::size_t at = 0; at + 4 <= host.size(); ++at) {
    if ((at == 0 || host[at - 1] == '.') && (host[at] == 'x' || host[at] == 'X') &&
        (host[at + 1] == 'n' || host[at + 1] == 'N') && host[at + 2] == '-' && host[at + 3] == '-') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool may_have_iri_form(std::string_view url) {
  return url.find('%') != std::string_view::npos || url.find("xn--") != std::string_view::npos ||
         url.find("XN--") != std::string_view::npos;
}

std::string iri_form(std::string_view url) {
  if (!may_have_iri_form(url)) return std::string(url);
  std::string out;
  out.reserve(url.size());
  std::size_t rest = 0;
  // The host, between "//" and the path, query or fragment, without the
  // user information and the port.
  if (const std::size_t slashes = url.find("//"); slashes != std::string_view::npos &&
                                                   url.substr(0, slashes).find_first_of("/?#") == std::string_view::npos) {
    const std::size_t authority = slashes + 2;
    std::size_t end = url.find_first_of("/?#", authority);
    if (end == std::string_view::npos) end = url.size();
    std::size_t host = url.substr(authority, end - authority).rfind('@');
    host = host == std::string_view::npos ? authority : authority + host + 1;
    std::size_t host_end = end;
    if (host < end && url[host] != '[') {
      const std::size_t colon = url.substr(host, end - host).find(':');
      if (colon != std::string_view::npos) host_end = host + colon;
    }
    out.append(url.substr(0, host));
    const std::string_view name = url.substr(host, host_end - host);
    out.append(has_ace_label(name) ? domain_to_unicode(name) : std::string(name));
    out.append(url.substr(host_end, end - host_end));
    rest = end;
  }
  for (std::size_t at = rest; at < url.size();) {
    if (!is_triplet(url, at)) {
      out += url[at++];
      continue;
    }
    std::size_t end = at;
    while (is_triplet(url, end)) end += 3;
    decode_run(url.substr(at, end - at), out);
    at = end;
  }
  return out;
}

}  // namespace quarnel::core
