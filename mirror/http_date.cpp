/*
 * Turns the text of an HTTP date into a time point in two stages: a reader fills a Civil with the
 * fields as written, then to_time checks them and counts the seconds since 1970. Both readers walk
 * the text with a Cursor that moves forward as its steps match, so the calls must follow the order
 * of the date's parts. parse_http_date trims the text, tries the reader that takes a zone, and
 * turns to the fixed form only when that one fails. Failure at either stage comes back as nullopt.
 */
#include "mirror/http_date.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/text/unicode.h"

namespace quarnel::mirror {

namespace {

// Sunday is index 0, the numbering that the weekday check in to_time computes. The names are lower
// case because Cursor::word lowers what it reads.
constexpr std::array<std::string_view, 7> kWeekdays = {"sun", "mon", "tue", "wed",
                                                       "thu", "fri", "sat"};
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at its end. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, or the index leaves the table; to_time tests the month earlier in the same
// condition.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// A failed step may leave the cursor partway: digits moves past what it read even when that was
// too little. The readers then give up rather than go on from there. text is a view, so its
// storage must outlive the cursor.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at >= text.size(); }
  // RFC 2822 folding white space (and comments are not supported).
  bool skip_space() {
    const std::size_t start = at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                                text[at] == '\n')) {
      ++at;
    }
    return at > start;
  }
  bool literal(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // 1 to `max` digits.
  std::optional<std::int64_t> digits(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    std::int64_t value = 0;
    // Stops at max and leaves further digits for the next step: with max 2, "123" yields 12 and
    // the 3 stays. The callers pass at most 9, which keeps value far from overflow.
    while (at < text.size() && n < max && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (text[at] - '0');
      ++at;
      ++n;
    }
    if (n < min) return std::nullopt;
    return value;
  }
  std::string word() {
    std::string out;
    // Setting bit 0x20 lowers an ASCII letter, so "GMT" reads as "gmt". Without a letter the
    // result is empty and the cursor stays in place.
    while (at < text.size() && ((text[at] | 0x20) >= 'a' && (text[at] | 0x20) <= 'z')) {
      out += static_cast<char>(text[at] | 0x20);
      ++at;
    }
    return out;
  }
};

template <std::size_t N>
int index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

struct Civil {
  std::int64_t year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int weekday = -1;          // as written, -1 when absent
  std::int64_t offset_s = 0;  // the zone's offset east of UTC
};

std::optional<std::chrono::system_clock::time_point> to_time(const Civil& c) {
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month)) {
    return std::nullopt;
  }
  if (c.hour > 23 || c.minute > 59 || c.second > 60) return std::nullopt;
  const std::int64_t days = days_from_civil(c.year, c.month, c.day);
  // The weekday is checked against the date as written, before the zone offset moves it.
  // 1994-11-06 is day 9075, and (3 + 7 + 4) % 7 = 0 is Sunday.
  if (c.weekday >= 0) {
    // 1970-01-01 was a Thursday.
    const std::int64_t weekday = ((days % 7) + 7 + 4) % 7;
    if (weekday != c.weekday) return std::nullopt;
  }
  // A leap second reads as the last second of its minute.
  const unsigned second = c.second == 60 ? 59 : c.second;
  // The offset lies east of UTC and so is subtracted: 01:00 at +0100 is 00:00 UTC.
  const std::int64_t seconds =
      days * 86400 + c.hour * 3600 + c.minute * 60 + second - c.offset_s;
  if (seconds < 0) return std::nullopt;
  // Beyond the year 9999 no server means a date.
  if (seconds > 253402300799) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::optional<std::int64_t> zone_offset(Cursor& in) {
  if (in.done()) return std::nullopt;
  const char sign = in.text[in.at];
  if (sign == '+' || sign == '-') {
    ++in.at;
    // Exactly four digits: "+0530" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-0500" gives
    // -18000.
    auto hhmm = in.digits(4, 4);
    if (!hhmm) return std::nullopt;
    const std::int64_t hours = *hhmm / 100, minutes = *hhmm % 100;
    if (minutes > 59) return std::nullopt;
    const std::int64_t offset = hours * 3600 + minutes * 60;
    return sign == '+' ? offset : -offset;
  }
  const std::string name = in.word();
  if (name == "ut" || name == "gmt" || name == "z") return 0;
  if (name == "edt") return -4 * 3600;
  if (name == "est" || name == "cdt") return -5 * 3600;
  if (name == "cst" || name == "mdt") return -6 * 3600;
  if (name == "mst" || name == "pdt") return -7 * 3600;
  if (name == "pst") return -8 * 3600;
  // The obsolete military zones carry no reliable meaning: read as UTC.
  if (name.size() == 1 && name != "j") return 0;
  return std::nullopt;
}

std::optional<Civil> read_rfc2822(std::string_view text) {
  Cursor in{text};
  Civil c;
  in.skip_space();
  const std::size_t mark = in.at;
  const std::string first = in.word();
  // The weekday may be absent, but a word at the start must be a weekday with a comma after it.
  if (!first.empty()) {
    c.weekday = index_of(kWeekdays, first);
    if (c.weekday < 0) return std::nullopt;
    in.skip_space();
    if (!in.literal(',')) return std::nullopt;
    in.skip_space();
  } else {
    in.at = mark;
  }
  auto day = in.digits(1, 2);
  if (!day) return std::nullopt;
  c.day = static_cast<unsigned>(*day);
  if (!in.skip_space()) return std::nullopt;
  const int month = index_of(kMonths, in.word());
  if (month < 0) return std::nullopt;
  c.month = static_cast<unsigned>(month + 1);
  if (!in.skip_space()) return std::nullopt;
  const std::size_t year_start = in.at;
  auto year = in.digits(2, 9);
  if (!year) return std::nullopt;
  const std::size_t year_digits = in.at - year_start;
  // The width decides, not the value: 49 becomes 2049, 50 becomes 1950 and 100 becomes 2000, while
  // "0099" stays the year 99.
  if (year_digits == 2) {
    *year += *year < 50 ? 2000 : 1900;
  } else if (year_digits == 3) {
    *year += 1900;
  }
  c.year = *year;
  if (!in.skip_space()) return std::nullopt;
  auto hour = in.digits(2, 2);
  if (!hour || !in.literal(':')) return std::nullopt;
  auto minute = in.digits(2, 2);
  if (!minute) return std::nullopt;
  c.hour = static_cast<unsigned>(*hour);
  c.minute = static_cast<unsigned>(*minute);
  if (in.literal(':')) {
    auto second = in.digits(2, 2);
    if (!second) return std::nullopt;
    c.second = static_cast<unsigned>(*second);
  }
  if (!in.skip_space()) return std::nullopt;
  auto offset = zone_offset(in);
  if (!offset) return std::nullopt;
  c.offset_s = *offset;
  in.skip_space();
  if (!in.done()) return std::nullopt;
  return c;
}

// "%a, %d %b %Y %H:%M:%S" exactly, as UTC.
std::optional<Civil> read_fixdate(std::string_view text) {
  Cursor in{text};
  Civil c;
  c.weekday = index_of(kWeekdays, in.word());
  if (c.weekday < 0 || !in.literal(',') || !in.literal(' ')) return std::nullopt;
  auto day = in.digits(2, 2);
  if (!day || !in.literal(' ')) return std::nullopt;
  const int month = index_of(kMonths, in.word());
  if (month < 0 || !in.literal(' ')) return std::nullopt;
  auto year = in.digits(4, 4);
  if (!year || !in.literal(' ')) return std::nullopt;
  auto hour = in.digits(2, 2);
  if (!hour || !in.literal(':')) return std::nullopt;
  auto minute = in.digits(2, 2);
  if (!minute || !in.literal(':')) return std::nullopt;
  auto second = in.digits(2, 2);
  if (!second || !in.done()) return std::nullopt;
  c.day = static_cast<unsigned>(*day);
  c.month = static_cast<unsigned>(month + 1);
  c.year = *year;
  c.hour = static_cast<unsigned>(*hour);
  c.minute = static_cast<unsigned>(*minute);
  c.second = static_cast<unsigned>(*second);
  return c;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_http_date(std::string_view text) {
  const std::string trimmed(core::text::trim_white_space(text));
  // Once a reader accepts the text, to_time's answer is final: a date with the wrong weekday is
  // not tried again in the other form.
  if (auto c = read_rfc2822(trimmed)) return to_time(*c);
  std::string_view rest = trimmed;
  if (rest.ends_with(" GMT")) rest.remove_suffix(4);
  // A date with no zone, such as "Sun, 06 Nov 1994 08:49:37", fails the first reader and is
  // accepted here as UTC.
  if (auto c = read_fixdate(rest)) return to_time(*c);
  return std::nullopt;
}

}  // namespace quarnel::mirror
