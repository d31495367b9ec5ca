/*
 * Converts between date texts and UTC instants counted in nanoseconds. Reading works at fixed
 * positions: parse_rfc3339 hands the first ten characters to parse_iso_date, then adds the clock
 * time, the fraction and the offset, and a failed step ends it with nullopt. Writing goes through
 * format_rfc3339, whose text format_date cuts short and format_sitemap_datetime gives another
 * ending.
 */
#include "core/records/timestamp.h"

#include <array>
#include <cstdio>

#include "core/text/ascii.h"

namespace quarnel::core {
namespace {

using namespace std::chrono;

// `n` decimal digits at `at`, or -1.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!text::is_ascii_digit(s[i])) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

std::optional<sys_days> make_day(int y, int m, int d) {
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  // This test must come before the conversion, because sys_days would carry 30 February over into
  // March instead of refusing it.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

std::optional<Timestamp> make_time(sys_days day, int h, int mi, int s) {
  // Only upper bounds are tested, since clock has already refused the -1 of digits. Second 60
  // passes in any minute and carries when added: 23:59:60 becomes the next midnight.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;
  return Timestamp{day} + hours{h} + minutes{mi} + seconds{s};
}

// "HH:MM:SS" at `at`.
bool clock(std::string_view s, std::size_t at, int& h, int& mi, int& sec) {
  if (at + 8 > s.size() || s[at + 2] != ':' || s[at + 5] != ':') return false;
  h = digits(s, at, 2);
  mi = digits(s, at + 3, 2);
  sec = digits(s, at + 6, 2);
  return h >= 0 && mi >= 0 && sec >= 0;
}

}  // namespace

std::optional<Timestamp> parse_iso_date(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  auto day = make_day(y, m, d);
  if (!day) return std::nullopt;
  return Timestamp{*day};
}

std::optional<Timestamp> parse_rfc3339(std::string_view s) {
  // The shortest valid text, "2026-01-02T03:04:05Z", has 20 characters, so s[10] and s[19] below
  // are in range.
  if (s.size() < 20) return std::nullopt;
  auto date = parse_iso_date(s.substr(0, 10));
  if (!date || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  int h = 0, mi = 0, sec = 0;
  if (!clock(s, 11, h, mi, sec)) return std::nullopt;
  auto t = make_time(floor<days>(*date), h, mi, sec);
  if (!t) return std::nullopt;
  std::size_t at = 19;
  if (s[at] == '.') {
    ++at;
    const std::size_t start = at;
    std::int64_t ns = 0;
    while (at < s.size() && text::is_ascii_digit(s[at])) {
      // Digits after the ninth are read past but not counted, which truncates the fraction and
      // keeps ns below one second.
      if (at - start < 9) ns = ns * 10 + (s[at] - '0');
      ++at;
    }
    if (at == start) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" gives 5, then eight multiplications make it
    // 500000000.
    for (std::size_t n = at - start; n < 9; ++n) ns *= 10;
    *t += nanoseconds{ns};
  }
  if (at >= s.size()) return std::nullopt;
  if ((s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) return t;
  if ((s[at] != '+' && s[at] != '-') || at + 6 != s.size() || s[at + 3] != ':') return std::nullopt;
  const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
  if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
  const minutes offset = hours{oh} + minutes{om};
  // A zone with '+' is ahead of UTC, so its offset is subtracted: 03:04:05+01:30 is 01:34:05Z.
  return s[at] == '+' ? *t - offset : *t + offset;
}

std::string format_rfc3339(Timestamp t, int fraction_digits) {
  const int fd = fraction_digits >= 9 ? 9 : fraction_digits >= 6 ? 6 : fraction_digits >= 3 ? 3 : 0;
  // floor takes the midnight at or before t, also before the epoch, so since_midnight is not
  // negative: 1 ms before 1970 is 1969-12-31 plus 23:59:59.999.
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const auto since_midnight = t - Timestamp{day};
  const auto secs = floor<seconds>(since_midnight);
  const hh_mm_ss<seconds> hms{secs};
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<long long>(hms.seconds().count()));
  std::string out(buf, static_cast<std::size_t>(n));
  if (fd > 0) {
    long long frac = (since_midnight - secs).count();  // nanoseconds
    // Division drops the digits that are not written, without rounding: 123456789 at three digits
    // leaves 123.
    for (int i = fd; i < 9; ++i) frac /= 10;
    n = std::snprintf(buf, sizeof buf, ".%0*lld", fd, frac);
    out.append(buf, static_cast<std::size_t>(n));
  }
  out += 'Z';
  return out;
}

std::string format_date(Timestamp t) {
  return format_rfc3339(t).substr(0, 10);
}

std::string format_sitemap_datetime(Timestamp t) {
  std::string out = format_rfc3339(t);
  out.pop_back();
  return out + "+00:00";
}

std::int64_t whole_days_between(Timestamp from, Timestamp to) {
  // duration_cast truncates toward zero, so a span of -6 days and 23 hours counts as -6.
  return duration_cast<days>(to - from).count();
}

}  // namespace quarnel::core
