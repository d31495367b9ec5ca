/*
 * Keeps text values by key in the meta table and converts the kinds of text that go with them:
 * crawl states, unsigned decimals and RFC 3339 times. The table functions run cached statements
 * and pass a storage failure on as an error, while the parsers answer text they cannot read with
 * nullopt. Times are held as seconds since 1970 in UTC plus nanoseconds. Formatting and parsing
 * share a pair of inverse date conversions, and both count a negative time downwards from the
 * epoch with a fraction that stays positive.
 */
#include "store/meta.h"

#include <chrono>
#include <cstdio>

namespace quarnel::store {

std::string_view state_text(CrawlState state) { return core::json::enum_name(state); }

std::optional<CrawlState> parse_crawl_state(std::string_view text) {
  auto state = core::json::enum_from_name<CrawlState>(text);
  if (!state) return std::nullopt;
  return *state;
}

// A missing value and a name that is not a state both read as idle, so a caller cannot tell them
// apart here.
CrawlState crawl_state_or_idle(const std::optional<std::string>& text) {
  if (!text) return CrawlState::idle;
  return parse_crawl_state(*text).value_or(CrawlState::idle);
}

// Takes digits with at most one leading plus. An empty text, a lone "+", a minus sign, a space or
// a value above UINT64_MAX gives nullopt.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. After
    // 1844674407370955161 a digit 5 passes and gives UINT64_MAX, while a 6 lowers the bound to
    // ...160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

StoreResult<std::optional<std::string>> get_meta(sqlite::Connection& connection,
                                                 std::string_view key) {
  auto statement = connection.cached("SELECT value FROM meta WHERE key=?1");
  if (!statement) return core::fail(storage_error(statement.error()));
  QUARNEL_TRY_STORE((*statement)->bind(1, key));
  auto row = (*statement)->step();
  if (!row) return core::fail(storage_error(row.error()));
  // A key without a row is a success holding an empty optional; an error means that the read
  // itself failed.
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>((*statement)->column_text(0));
}

StoreResult<void> put_meta(sqlite::Connection& connection, std::string_view key,
                           std::string_view value) {
  auto statement = connection.cached("INSERT OR REPLACE INTO meta(key,value) VALUES(?1,?2)");
  if (!statement) return core::fail(storage_error(statement.error()));
  QUARNEL_TRY_STORE((*statement)->bind(1, key));
  QUARNEL_TRY_STORE((*statement)->bind(2, value));
  QUARNEL_TRY_STORE((*statement)->run());
  return {};
}

// Deleting a key that is not there succeeds, as a DELETE that matches no row is no error in
// SQLite.
StoreResult<void> delete_meta(sqlite::Connection& connection, std::string_view key) {
  auto statement = connection.cached("DELETE FROM meta WHERE key=?1");
  if (!statement) return core::fail(storage_error(statement.error()));
  QUARNEL_TRY_STORE((*statement)->bind(1, key));
  QUARNEL_TRY_STORE((*statement)->run());
  return {};
}

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at the end of its year; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Makes March month 0 and February month 11. The -3 wraps in unsigned arithmetic and the sum
  // wraps back. (153 * month + 2) / 5 gives the days before a month: 0 for March, 31 for April, 61
  // for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 2000-03-01, era is 5 and doe 0, so the result is 730485 - 719468 = 11017.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. Day 1460 is the leap day that ends year 3: (1460 - 1)
  // / 365 = 3, where a plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parse_rfc3339 tests that first in the same
// condition.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Division truncates towards zero, so a time before 1970 needs a day borrowed: -1 second becomes
  // day -1 with 86399 seconds left, 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld",
                static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  std::string s = buf;
  // Writes the shortest of 3, 6 or 9 digits that loses nothing: 500000000 gives ".500" and 1500000
  // gives ".001500". Expects nanos below 1000000000.
  if (nanos != 0) {
    char frac[16];
    if (nanos % 1000000 == 0) {
      std::snprintf(frac, sizeof frac, ".%03u", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(frac, sizeof frac, ".%06u", nanos / 1000);
    } else {
      std::snprintf(frac, sizeof frac, ".%09u", nanos);
    }
    s += frac;
  }
  s += "+00:00";
  return s;
}

std::string rfc3339_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  std::int64_t seconds = ns / 1000000000;
  std::int64_t nanos = ns % 1000000000;
  if (nanos < 0) {
    nanos += 1000000000;
    --seconds;
  }
  return rfc3339_utc(seconds, static_cast<std::uint32_t>(nanos));
}

std::optional<UtcTime> parse_rfc3339(std::string_view t) {
  auto digits = [&](std::size_t at, std::size_t n, int& out) {
    if (at + n > t.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second;
  // The length is tested before any character is indexed. 20 is the 19 characters of date and time
  // plus at least one for the zone.
  if (!digits(0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(5, 2, month) ||
      t[7] != '-' || !digits(8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') ||
      !digits(11, 2, hour) || t[13] != ':' || !digits(14, 2, minute) || t[16] != ':' ||
      !digits(17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < t.size() && t[at] == '.') {
    ++at;
    std::size_t count = 0;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      // Digits after the ninth are read but dropped, so a longer fraction is cut, not rounded. A
      // shorter one is scaled up below: ".5" becomes 500000000.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(t[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset = 0;
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    int oh, om;
    if (!digits(at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
        !digits(at + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = (oh * 3600 + om * 60) * (t[at] == '+' ? 1 : -1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Text left over after the zone makes the whole time unreadable.
  if (at != t.size()) return std::nullopt;
  if (second == 60) second = 59;  // a leap second reads as the second before it
  const std::int64_t days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 1970-01-01T02:00:00+02:00 is 7200 - 7200 = 0.
  return UtcTime{days * 86400 + hour * 3600 + minute * 60 + second - offset, nanos};
}

}  // namespace quarnel::store
