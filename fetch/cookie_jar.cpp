/*
 * Turns Set-Cookie headers into stored cookies, picks those that go with a request, and carries
 * the jar to and from a JSON file. parse_set_cookie reads a live header in store and the raw text
 * of a file record in cookie_of, so name, value and flags come from the same rules both ways.
 * Throughout, a cookie is identified by name, domain and path together. Its creation number, given
 * out by insert, settles the order among cookies with equally long paths. Nothing here reads the
 * clock: the caller passes the present time, and expiry is judged against it.
 */
#include "fetch/cookie_jar.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "core/json/value.h"
#include "core/text/ascii.h"
#include "core/url/public_suffix.h"
#include "fetch/header_text.h"

namespace quarnel::fetch {

namespace {

using namespace std::chrono;

// Upper bound for expiry times worked out from Max-Age. It keeps the year at four digits, so
// format_utc yields exactly the 20 characters that parse_utc insists on.
constexpr long long kMaxUnixSeconds = 253402300799;  // 9999-12-31T23:59:59Z

bool is_wsp(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_wsp(std::string_view s) {
  while (!s.empty() && is_wsp(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_wsp(s.back())) s.remove_suffix(1);
  return s;
}

// Splits a cookie date into tokens. The ranges leave out digits, letters and ':' (0x3A), so
// "10:18:14" stays one token while "06-Nov-94" falls into three. Takes an unsigned char because a
// negative char would not compare as the byte it is.
bool is_date_delimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Leading digits (between min and max of them) of `token`; the rest of the
// token must not start with a digit.
std::optional<int> leading_number(std::string_view token, size_t min, size_t max, size_t* used) {
  size_t n = 0;
  while (n < token.size() && token[n] >= '0' && token[n] <= '9') ++n;
  // A run longer than max is refused, not cut: "2021" asked for as a day (1 to 2 digits) gives
  // nothing and is left for the year. The callers' max of at most 4 also keeps the sum below from
  // overflowing.
  if (n < min || n > max) return std::nullopt;
  int v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (token[i] - '0');
  if (used) *used = n;
  return v;
}

SysSeconds clamp_seconds(long long s) {
  return SysSeconds(seconds(std::clamp<long long>(s, 0, kMaxUnixSeconds)));
}

// The path for a cookie that names none: the request path up to, but without, its last slash.
// "/docs/a.html" gives "/docs", "/docs/" gives "/docs" too, and "/a.html" or an empty path gives
// "/".
std::string default_path(const core::Url& url) {
  std::string_view path = url.pathname();
  if (path.empty() || path.front() != '/') return "/";
  size_t last = path.rfind('/');
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

bool is_ip_host(const core::Url& url) {
  return url.host_type() == core::HostType::kIpv4 || url.host_type() == core::HostType::kIpv6;
}

bool domain_matches(std::string_view host, std::string_view domain, bool host_is_ip) {
  if (host == domain) return true;
  if (host_is_ip) return false;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // Here the request path is longer than the cookie path, so the index is in range. The prefix
  // must end at a segment boundary: "/docs" covers "/docs/a" but not "/docsearch".
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// What one Set-Cookie text says, before any URL or time is applied to it. An optional left unset
// means the attribute was absent or ignored; store picks the defaults.
struct ParsedSetCookie {
  std::string name, value;
  std::optional<long long> max_age;
  std::optional<SysSeconds> expires;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  bool secure = false, http_only = false;
};

// Fails only for a first part without '=' or with an empty name. Attributes that are unknown or
// malformed are skipped, and the cookie still counts. When an attribute is repeated, the last
// usable one wins.
std::optional<ParsedSetCookie> parse_set_cookie(std::string_view text) {
  ParsedSetCookie out;
  size_t semi = text.find(';');
  std::string_view pair = text.substr(0, semi);
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = trim_wsp(pair.substr(0, eq));
  if (name.empty()) return std::nullopt;
  out.name = std::string(name);
  // Split at the first '=' only, so "a=b=c" is the name "a" with the value "b=c".
  out.value = std::string(trim_wsp(pair.substr(eq + 1)));
  while (semi != std::string_view::npos) {
    size_t next = text.find(';', semi + 1);
    std::string_view av = text.substr(semi + 1, next == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : next - semi - 1);
    // Advanced before the attribute is looked at, so that each `continue` below moves on to the
    // next attribute instead of looping on this one.
    semi = next;
    size_t aeq = av.find('=');
    std::string attr = core::text::ascii_lower(trim_wsp(av.substr(0, aeq)));
    std::string_view value =
        aeq == std::string_view::npos ? std::string_view() : trim_wsp(av.substr(aeq + 1));
    if (attr == "expires") {
      // A date that cannot be read leaves an earlier Expires in place.
      if (auto t = parse_cookie_date(value)) out.expires = t;
    } else if (attr == "max-age") {
      if (value.empty()) continue;
      bool negative = value.front() == '-';
      std::string_view digits = negative ? value.substr(1) : value;
      if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      long long v = 0;
      for (char c : digits) {
        // Digits stop counting once the value is past the limit, so a number of any length cannot
        // overflow: the largest value reached is 2534023007999. store then brings it down to the
        // limit.
        v = v > kMaxUnixSeconds ? v : v * 10 + (c - '0');
      }
      out.max_age = negative ? -v : v;
    } else if (attr == "domain") {
      if (value.empty()) continue;
      // One leading dot is dropped: ".Example.com" and "example.com" mean the same domain.
      if (value.front() == '.') value.remove_prefix(1);
      out.domain = core::text::ascii_lower(value);
    } else if (attr == "path") {
      if (value.empty() || value.front() != '/') {
        // Unlike an empty Domain, an empty or relative Path cancels an earlier one, so the cookie
        // falls back to the default path.
        out.path.reset();
      } else {
        out.path = std::string(value);
      }
    } else if (attr == "secure") {
      out.secure = true;
    } else if (attr == "httponly") {
      out.http_only = true;
    }
  }
  return out;
}

// A cookie is bytes as the server sent them; the jar file is UTF-8 text. A
// cookie whose bytes are not UTF-8 is written in its percent form: every
// byte that is not printable ASCII, and '%', as %HH, its record marked by
// the key "raw_cookie_percent" in place of "raw_cookie" (which versions that
// do not know the form keep as a record they cannot read, unchanged).
constexpr std::string_view kPercentRawKey = "raw_cookie_percent";

// '%' is itself escaped, to "%25", which is what lets from_percent_form restore exactly the same
// bytes. The bytes C3 A9 become "%C3%A9".
std::string percent_form(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Unsigned, so that bytes from 0x80 up take the escape branch and the shift below gives an
    // index from 0 to 15.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

// Reverses percent_form, taking hex digits in either case: "%41" is 4 * 16 + 1 = 65, 'A'. A '%'
// without two hex digits after it, at the end of the text included, fails the whole text.
std::optional<std::string> from_percent_form(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Writes a cookie as the record cookie_of reads. Name, value and flags are not written, as they
// are parsed again from the raw text. The expiry is written as an absolute time, because a Max-Age
// in the raw text counts from when the cookie arrived.
core::json::Value record_of(const StoredCookie& c) {
  using core::json::Array;
  using core::json::Object;
  using core::json::Value;
  // One decision for all three texts: the key of the raw cookie marks the form of the whole
  // record, so a path that is not UTF-8 puts the raw cookie and the domain in percent form too.
  const bool text = core::is_valid_utf8(c.raw_cookie) && core::is_valid_utf8(c.path) && core::is_valid_utf8(c.domain);
  auto shown = [text](const std::string& bytes) { return text ? bytes : percent_form(bytes); };
  Value domain;
  switch (c.domain_kind) {
    case StoredCookie::DomainKind::host_only:
      domain = Object{{"HostOnly", Value(shown(c.domain))}};
      break;
    case StoredCookie::DomainKind::suffix:
      domain = Object{{"Suffix", Value(shown(c.domain))}};
      break;
    case StoredCookie::DomainKind::not_present:
      domain = Value("NotPresent");
      break;
    case StoredCookie::DomainKind::empty:
      domain = Value("Empty");
      break;
  }
  Value expires = c.expires ? Value(Object{{"AtUtc", Value(format_utc(*c.expires))}})
                            : Value("SessionEnd");
  Object record{{std::string(text ? std::string_view("raw_cookie") : kPercentRawKey), Value(shown(c.raw_cookie))},
                {"path", Value(Array{Value(shown(c.path)), Value(c.path_from_attribute)})},
                {"domain", std::move(domain)},
                {"expires", std::move(expires)}};
  // Keys kept from the file go back in, but never over one written above.
  for (const auto& m : c.unknown_keys) {
    if (!record.contains(m.key)) record.insert_or_assign(m.key, m.value);
  }
  return record;
}

bool known_record_key(std::string_view key) {
  return key == "raw_cookie" || key == kPercentRawKey || key == "path" || key == "domain" || key == "expires";
}

// Strict: a record with a missing key or an unexpected shape gives nothing, and read_file then
// keeps it as it stands rather than lose part of it. Keys it does not know do not make it fail;
// read_file collects those.
std::optional<StoredCookie> cookie_of(const core::json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const auto& o = v.as_object();
  const auto* raw = o.find("raw_cookie");
  const auto* percent = o.find(kPercentRawKey);
  const bool text = raw != nullptr;
  // True when both keys are there or neither is.
  if (text == (percent != nullptr)) return std::nullopt;  // one of the two forms
  if (!text) raw = percent;
  const auto* path = o.find("path");
  const auto* domain = o.find("domain");
  const auto* expires = o.find("expires");
  if (!raw->is_string() || !path || !path->is_array() || !domain || !expires) {
    return std::nullopt;
  }
  // The record's texts as the bytes they stand for.
  auto bytes = [text](const std::string& shown) -> std::optional<std::string> {
    if (text) return shown;
    return from_percent_form(shown);
  };
  StoredCookie c;
  auto raw_bytes = bytes(raw->as_string());
  if (!raw_bytes) return std::nullopt;
  c.raw_cookie = std::move(*raw_bytes);
  auto parsed = parse_set_cookie(c.raw_cookie);
  if (!parsed) return std::nullopt;
  c.name = parsed->name;
  c.value = parsed->value;
  c.secure = parsed->secure;
  c.http_only = parsed->http_only;
  const auto& p = path->as_array();
  // The path is a pair: the text, and whether it came from a Path attribute.
  if (p.size() != 2 || !p[0].is_string() || !p[1].is_bool()) return std::nullopt;
  auto path_bytes = bytes(p[0].as_string());
  if (!path_bytes) return std::nullopt;
  c.path = std::move(*path_bytes);
  c.path_from_attribute = p[1].as_bool();
  if (domain->is_string()) {
    if (domain->as_string() == "NotPresent") c.domain_kind = StoredCookie::DomainKind::not_present;
    else if (domain->as_string() == "Empty") c.domain_kind = StoredCookie::DomainKind::empty;
    else return std::nullopt;
  } else if (domain->is_object() && domain->as_object().size() == 1) {
    const auto& m = domain->as_object().members().front();
    if (!m.value.is_string()) return std::nullopt;
    if (m.key == "HostOnly") c.domain_kind = StoredCookie::DomainKind::host_only;
    else if (m.key == "Suffix") c.domain_kind = StoredCookie::DomainKind::suffix;
    else return std::nullopt;
    auto domain_bytes = bytes(m.value.as_string());
    if (!domain_bytes) return std::nullopt;
    c.domain = std::move(*domain_bytes);
  } else {
    return std::nullopt;
  }
  if (expires->is_string() && expires->as_string() == "SessionEnd") {
    c.expires.reset();
  } else if (expires->is_object() && expires->as_object().size() == 1 &&
             expires->as_object().members().front().key == "AtUtc" &&
             expires->as_object().members().front().value.is_string()) {
    auto t = parse_utc(expires->as_object().members().front().value.as_string());
    if (!t) return std::nullopt;
    c.expires = t;
  } else {
    return std::nullopt;
  }
  return c;
}

}  // namespace

// Goes by what each token looks like, not by its position. Every token is tried as time, day,
// month and year in that order, skipping what is already found; one that fits nothing, such as
// "Wed" or "GMT", is passed over. "Wed, 09 Jun 2021 10:18:14 GMT" gives day 9, month 6, year 2021
// and the time. The result is taken as UTC whatever zone is named.
std::optional<SysSeconds> parse_cookie_date(std::string_view text) {
  std::optional<int> hour, minute, second, day, month, year;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_date_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !is_date_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    if (!hour) {
      // time: 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT, then anything not a digit
      size_t a = 0, b = 0, c = 0;
      auto h = leading_number(token, 1, 2, &a);
      if (h && a < token.size() && token[a] == ':') {
        auto m = leading_number(token.substr(a + 1), 1, 2, &b);
        size_t at = a + 1 + b;
        if (m && at < token.size() && token[at] == ':') {
          auto s = leading_number(token.substr(at + 1), 1, 2, &c);
          if (s) {
            hour = h;
            minute = m;
            second = s;
            continue;
          }
        }
      }
    }
    // Tried before the year, so of two short numbers the first is the day: in "06-Nov-94", 06 is
    // the day and 94 is left for the year.
    if (!day) {
      if (auto d = leading_number(token, 1, 2, nullptr)) {
        day = d;
        continue;
      }
    }
    if (!month && token.size() >= 3) {
      static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
      std::string prefix = core::text::ascii_lower(token.substr(0, 3));
      bool found = false;
      for (int m = 0; m < 12; ++m) {
        if (prefix == kMonths[m]) {
          month = m + 1;
          found = true;
          break;
        }
      }
      if (found) continue;
    }
    if (!year) {
      if (auto y = leading_number(token, 2, 4, nullptr)) {
        year = y;
        continue;
      }
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  // Two-digit years: 94 becomes 1994 and 21 becomes 2021, with the turn between 69 (2069) and 70
  // (1970).
  int y = *year;
  if (y >= 70 && y <= 99) y += 1900;
  else if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(*month)),
                     std::chrono::day(static_cast<unsigned>(*day))};
  // Catches days the month does not have, such as 30 February, which the range check above lets
  // through.
  if (!ymd.ok()) return std::nullopt;
  return SysSeconds(sys_days(ymd)) + hours(*hour) + minutes(*minute) + seconds(*second);
}

std::string format_utc(SysSeconds t) {
  // floor, not a plain cast, which would round towards zero: for a time before 1970 the rest would
  // be negative and the clock fields wrong. parse_cookie_date accepts years from 1601, so such
  // times do occur.
  sys_days days = floor<std::chrono::days>(t);
  year_month_day ymd(days);
  hh_mm_ss hms(t - days);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

// Reads the form format_utc writes. All seven fields must convert before any is used, and the
// length of 20 rules out text after the 'Z'. A second of 60 is accepted and runs over: 23:59:60 is
// midnight of the next day.
std::optional<SysSeconds> parse_utc(std::string_view s) {
  int y, mo, d, h, mi, se;
  char z = 0;
  std::string copy(s);
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) != 7 ||
      z != 'Z' || copy.size() != 20) {
    return std::nullopt;
  }
  year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                     std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
  return SysSeconds(sys_days(ymd)) + hours(h) + minutes(mi) + seconds(se);
}

// False means the cookie was refused. True means it was dealt with, which includes an expired one
// that removed a stored cookie or found none to remove.
bool CookieJar::store(std::string_view set_cookie, const core::Url& url, SysSeconds now) {
  if (!url.has_host()) return false;
  auto parsed = parse_set_cookie(set_cookie);
  if (!parsed) return false;
  std::string host = core::text::ascii_lower(url.hostname());
  bool ip = is_ip_host(url);

  StoredCookie c;
  c.raw_cookie = std::string(trim_http_space(set_cookie));
  c.name = std::move(parsed->name);
  c.value = std::move(parsed->value);
  c.secure = parsed->secure;
  c.http_only = parsed->http_only;
  // Max-Age wins over Expires, whatever their order in the header. At time 1000, Max-Age=60 gives
  // 1060; zero or less gives time 0, which the check below treats as expired.
  if (parsed->max_age) {
    c.expires = *parsed->max_age <= 0 ? SysSeconds(seconds(0))
                                      : clamp_seconds(now.time_since_epoch().count() +
                                                      std::min(*parsed->max_age, kMaxUnixSeconds));
  } else if (parsed->expires) {
    c.expires = parsed->expires;
  }

  std::optional<std::string> domain = parsed->domain;
  // For example, shop.co.uk may not set a cookie for all of "co.uk". When the host is itself the
  // suffix, the attribute is dropped and the cookie becomes host-only. IP addresses skip this,
  // having no public suffix.
  if (domain && !ip && core::public_suffix_length(*domain) == domain->size()) {
    // A Domain attribute naming a public suffix is allowed only as the host itself.
    if (*domain != host) return false;
    domain.reset();
  }
  if (domain) {
    if (!domain_matches(host, *domain, ip)) return false;
    // An IP host gets here only with a Domain equal to itself, so the cookie is host-only.
    if (ip && *domain == host) {
      c.domain_kind = StoredCookie::DomainKind::host_only;
    } else {
      c.domain_kind = StoredCookie::DomainKind::suffix;
    }
    c.domain = *domain;
  } else {
    c.domain_kind = StoredCookie::DomainKind::host_only;
    c.domain = host;
  }
  if (parsed->path) {
    c.path = *parsed->path;
    c.path_from_attribute = true;
  } else {
    c.path = default_path(url);
  }
  bool expired = c.expires && *c.expires <= now;
  // The domain kind is not compared: a host-only cookie and a suffix cookie with the same name,
  // domain and path replace each other.
  auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const StoredCookie& o) {
    return o.name == c.name && o.domain == c.domain && o.path == c.path;
  });
  if (same != cookies_.end()) {
    // A replaced cookie keeps its age, and so its place in the Cookie header. Must be read before
    // the erase or the move below.
    c.creation = same->creation;
    // This is how a server deletes a cookie: it sends it again with an expiry that has passed.
    if (expired) {
      cookies_.erase(same);
    } else {
      *same = std::move(c);
    }
    return true;
  }
  if (expired) return true;
  insert(std::move(c));
  return true;
}

// Appends without looking for an equal cookie; store and merge_changes_into search first. Any
// creation number the cookie brings is overwritten, as it may come from another jar's count.
void CookieJar::insert(StoredCookie cookie) {
  cookie.creation = next_creation_++;
  cookies_.push_back(std::move(cookie));
}

// Expired cookies are passed over but stay in the jar, since this method changes nothing. Gives an
// empty string when no cookie fits.
std::string CookieJar::cookie_header(const core::Url& url, SysSeconds now) const {
  if (!url.has_host() || cookies_.empty()) return {};
  std::string host = core::text::ascii_lower(url.hostname());
  bool ip = is_ip_host(url);
  std::string_view path = url.pathname();
  if (path.empty()) path = "/";
  bool https = url.scheme() == "https";
  std::vector<const StoredCookie*> matches;
  for (const auto& c : cookies_) {
    if (c.expires && *c.expires <= now) continue;
    if (c.secure && !https) continue;
    bool host_ok = false;
    switch (c.domain_kind) {
      case StoredCookie::DomainKind::host_only: host_ok = host == c.domain; break;
      case StoredCookie::DomainKind::suffix: host_ok = domain_matches(host, c.domain, ip); break;
      // The kinds not_present and empty, which can come from a file, match no host; they are still
      // written back by to_json.
      default: host_ok = false; break;
    }
    if (!host_ok || !path_matches(path, c.path)) continue;
    matches.push_back(&c);
  }
  // Longer paths go first, so a cookie for "/docs" precedes one of the same name for "/"; among
  // equal lengths the older goes first.
  std::stable_sort(matches.begin(), matches.end(), [](const StoredCookie* a, const StoredCookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->creation < b->creation;
  });
  std::string out;
  for (const auto* c : matches) {
    if (!out.empty()) out += "; ";
    out += c->name;
    out += '=';
    out += c->value;
  }
  return out;
}

// Cookies are written in jar order, which is creation order. Creation numbers are not in the file;
// read_file gives out new ones in record order, so relative age survives. Unread records follow
// the cookies unchanged.
std::string CookieJar::to_json(const std::vector<core::json::UnreadRecord>& unread) const {
  core::json::Array records;
  records.reserve(cookies_.size() + unread.size());
  for (const auto& c : cookies_) records.push_back(record_of(c));
  for (const auto& kept : unread) records.push_back(kept.value);
  std::string text = core::json::serialize(core::json::Value(std::move(records)),
                                           core::json::Form::pretty);
  text += '\n';
  return text;
}

// Gives nothing only when the text as a whole is not a readable array. A single bad record goes to
// `unread`, from where the caller can hand it back to to_json.
std::optional<CookieJarFile> CookieJar::read_file(std::string_view text) {
  auto parsed = core::json::parse_record_file(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  CookieJarFile file;
  for (const auto& v : parsed->as_array()) {
    auto c = cookie_of(v);
    if (!c) {
      file.unread.push_back({v, "not a cookie record"});
      continue;
    }
    for (const auto& m : v.as_object()) {
      if (!known_record_key(m.key)) c->unknown_keys.insert_or_assign(m.key, m.value);
    }
    file.jar.insert(std::move(*c));
  }
  return file;
}

// The strict form of read_file: one unreadable record fails the whole text, because a plain jar
// has no place to keep it.
std::optional<CookieJar> CookieJar::from_json(std::string_view text) {
  auto file = read_file(text);
  if (!file || !file->unread.empty()) return std::nullopt;
  return std::move(file->jar);
}

// A three-way merge: what this jar changed since `base` is applied to `file`, and everything else
// in `file` stays. With base {a=1, b=2}, this jar {a=1, c=3} and file {a=9, b=2, d=4}, the file
// ends as {a=9, d=4, c=3}: b was removed here, c was added here, and a was not touched here, so
// the file's 9 stands.
void CookieJar::merge_changes_into(CookieJar& file, const CookieJar& base) const {
  auto same = [](const StoredCookie& a, const StoredCookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
  };
  auto find_in = [&](std::vector<StoredCookie>& list, const StoredCookie& c) {
    return std::find_if(list.begin(), list.end(), [&](const StoredCookie& o) { return same(o, c); });
  };
  // For two cookies already known to be the same one. The flags need no comparison, as they derive
  // from the raw text. The expiry does: the same header with a Max-Age, received again later,
  // gives a later time.
  auto unchanged = [](const StoredCookie& a, const StoredCookie& b) {
    return a.raw_cookie == b.raw_cookie && a.value == b.value && a.expires == b.expires &&
           a.path_from_attribute == b.path_from_attribute && a.domain_kind == b.domain_kind;
  };
  // A copy, since find_in takes a list it may hand out for changing; it also holds still while
  // `file` is edited below.
  std::vector<StoredCookie> was = base.cookies_;
  for (const StoredCookie& before : was) {
    // Gone from this jar but present in `base` means it was deleted here, so it is deleted from
    // the file even if its value there has changed since.
    const bool kept = std::any_of(cookies_.begin(), cookies_.end(), [&](const StoredCookie& c) { return same(c, before); });
    if (kept) continue;
    if (auto at = find_in(file.cookies_, before); at != file.cookies_.end()) file.cookies_.erase(at);
  }
  for (const StoredCookie& now : cookies_) {
    auto before = find_in(was, now);
    if (before != was.end() && unchanged(*before, now)) continue;
    if (auto at = find_in(file.cookies_, now); at != file.cookies_.end()) {
      // The file's own number is put back after the assignment, because this jar's numbers come
      // from a different count and would upset the order in the file's jar.
      const std::uint64_t creation = at->creation;
      *at = now;
      at->creation = creation;
    } else {
      file.insert(now);
    }
  }
}

}  // namespace quarnel::fetch
