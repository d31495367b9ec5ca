#include "core/url/iri_form.h"

#include <unicode/uchar.h>
#include <unicode/uspoof.h>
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

bool is_ace_label(std::string_view label) {
  return label.size() > 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

const USpoofChecker* spoof_checker() {
  // Configured once; ICU's check and skeleton calls are safe from any thread after that.
  static const USpoofChecker* checker = []() -> const USpoofChecker* {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&status);
    uspoof_setChecks(opened, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS, &status);
    uspoof_setRestrictionLevel(opened, USPOOF_HIGHLY_RESTRICTIVE);
    if (U_FAILURE(status)) {
      uspoof_close(opened);
      return nullptr;
    }
    return opened;
  }();
  return checker;
}

// A decoded host label is shown only when it cannot pass for another name:
// one script (or the mixes Japanese, Chinese and Korean names use), no
// invisible marks, one digit system, and not drawn like a plain ASCII name
// (an all-Cyrillic "аррӏе" reads as "appie"). Anything else keeps its
// "xn--" form, which says what the host really is.
bool label_shows_safely(std::string_view label) {
  const USpoofChecker* checker = spoof_checker();
  if (checker == nullptr) return false;
  const auto length = static_cast<std::int32_t>(label.size());
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t failed = uspoof_checkUTF8(checker, label.data(), length, nullptr, &status);
  if (U_FAILURE(status) || failed != 0) return false;
  std::string skeleton(label.size() * 4 + 16, '\0');
  status = U_ZERO_ERROR;
  const std::int32_t size = uspoof_getSkeletonUTF8(checker, 0, label.data(), length, skeleton.data(),
                                                   static_cast<std::int32_t>(skeleton.size()), &status);
  if (U_FAILURE(status)) return false;
  skeleton.resize(static_cast<std::size_t>(size));
  for (const char c : skeleton) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return out;
}

// Each Punycode label in Unicode where it decodes to a valid label that is
// safe to show; the rest of the host as it is.
void append_host(std::string_view host, std::string& out) {
  for (std::size_t start = 0; start <= host.size();) {
    std::size_t end = host.find('.', start);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view label = host.substr(start, end - start);
    bool shown = false;
    if (is_ace_label(label)) {
      const std::string unicode = domain_to_unicode(label);
      const auto back = domain_to_ascii(unicode);
      if (unicode != label && back && *back == lower_ascii(label) && label_shows_safely(unicode)) {
        out.append(unicode);
        shown = true;
      }
    }
    if (!shown) out.append(label);
    if (end < host.size()) out.push_back('.');
    start = end + 1;
  }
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
    append_host(name, out);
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
