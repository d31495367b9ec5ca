/*
 * Reads an HTTP date in any of its three classic layouts into UTC seconds, or gives none when the
 * text does not fit. One Cursor moves left to right over the trimmed text while the read functions
 * fill a shared Civil, each starting where the previous one stopped. parse_http_date picks the
 * layout from what follows the weekday, and insists that nothing is left over. Day, month length
 * and clock ranges are checked at the end, in to_time, which also applies the zone.
 */
#include "core/http/http_date.h"

#include <array>
#include <cstdint>
#include <string>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::core::http {

namespace {

using namespace std::chrono;

// Names are in lower case because Cursor::word() lowers what it reads.
constexpr std::array<std::string_view, 7> kShortDays = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"sunday",   "monday", "tuesday", "wednesday",
                                                       "thursday", "friday", "saturday"};
// Order matters: month_of turns the index into the month number.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// A reading position in text it does not own. A read that fails may already have moved `at`, so a
// caller that wants to try something else has to restore it.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at >= text.size(); }
  bool at_digit() const { return !done() && core::text::is_ascii_digit(text[at]); }
  bool skip_space() {
    const std::size_t start = at;
    while (!done() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at > start;
  }
  bool literal(char c) {
    if (done() || text[at] != c) return false;
    ++at;
    return true;
  }
  // `min` to `max` digits; their count in `count`.
  std::optional<int> digits(std::size_t min, std::size_t max, std::size_t* count = nullptr) {
    std::size_t n = 0;
    int value = 0;
    // Stops at `max` even if more digits follow, leaving them for the caller to refuse. With at
    // most four digits asked for here, the value cannot overflow.
    while (n < max && at_digit()) {
      value = value * 10 + (text[at] - '0');
      ++at;
      ++n;
    }
    if (count) *count = n;
    if (n < min) return std::nullopt;
    return value;
  }
  std::string word() {
    // Setting bit 0x20 lowers an ASCII letter, and no other character lands between 'a' and 'z'
    // that way. Without a letter the word is empty and `at` stays.
    std::string out;
    while (!done() && ((text[at] | 0x20) >= 'a' && (text[at] | 0x20) <= 'z')) out += static_cast<char>(text[at++] | 0x20);
    return out;
  }
};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

int month_of(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Holds the fields as read, not yet checked for range; to_time does that.
struct Civil {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_minutes = 0;  // east of UTC
};

// A two-digit year is the one nearest `now` that is not more than 50 years
// ahead of it; a three-digit one counts from 1900.
int full_year(int year, std::size_t digit_count, sys_seconds now) {
  // The digit count is needed because the value alone cannot tell "094" (1994) from "94".
  if (digit_count == 3) return year + 1900;
  if (digit_count != 2) return year;
  const int this_year = static_cast<int>(year_month_day(floor<days>(now)).year());
  // Starts in the current century and shifts by 100 if needed. With 2024 as this year, 75 gives
  // 2075, more than 50 ahead, so 1975, while 74 stays 2074. With 2060, 05 gives 2005, too far
  // back, so 2105.
  int candidate = this_year / 100 * 100 + year;
  if (candidate > this_year + 50) candidate -= 100;
  else if (candidate <= this_year - 50) candidate += 100;
  return candidate;
}

bool read_clock(Cursor& in, Civil& c, bool seconds_required) {
  auto hour = in.digits(2, 2);
  if (!hour || !in.literal(':')) return false;
  auto minute = in.digits(2, 2);
  if (!minute) return false;
  c.hour = *hour;
  c.minute = *minute;
  // Once the second colon is taken, two digits must follow. Without it the seconds stay 0, which
  // the day-first layouts allow and asctime does not.
  if (in.literal(':')) {
    auto second = in.digits(2, 2);
    if (!second) return false;
    c.second = *second;
  } else if (seconds_required) {
    return false;
  }
  return true;
}

// GMT, UT, Z and the zones of RFC 5322; "+hhmm" and "-hhmm".
bool read_zone(Cursor& in, Civil& c) {
  if (in.done()) return false;
  const char sign = in.text[in.at];
  if (sign == '+' || sign == '-') {
    ++in.at;
    auto hhmm = in.digits(4, 4);
    if (!hhmm || *hhmm % 100 > 59) return false;
    // Splits hhmm by decimal places: "-0330" reads as 330, so 3 * 60 + 30 = 210 minutes, then
    // negated to -210.
    const int offset = *hhmm / 100 * 60 + *hhmm % 100;
    c.offset_minutes = sign == '+' ? offset : -offset;
    return true;
  }
  static constexpr std::pair<std::string_view, int> kZones[] = {
      {"gmt", 0},        {"ut", 0},         {"z", 0},          {"edt", -4 * 60}, {"est", -5 * 60}, {"cdt", -5 * 60},
      {"cst", -6 * 60},  {"mdt", -6 * 60},  {"mst", -7 * 60},  {"pdt", -7 * 60}, {"pst", -8 * 60}};
  const std::string name = in.word();
  for (const auto& [zone, minutes] : kZones) {
    if (zone == name) {
      c.offset_minutes = minutes;
      return true;
    }
  }
  // The obsolete military zones carry no reliable meaning: read as UTC.
  return name.size() == 1 && name != "j";
}

// IMF-fixdate and RFC 850 (day, month and year apart by blanks or hyphens),
// after the optional weekday.
bool read_day_first(Cursor& in, Civil& c, sys_seconds now) {
  auto day = in.digits(1, 2);
  if (!day) return false;
  c.day = *day;
  // The first separator fixes the second: "06-Nov-94" and "06 Nov 1994" pass, "06-Nov 94" does
  // not.
  const bool hyphens = in.literal('-');
  if (!hyphens && !in.skip_space()) return false;
  c.month = month_of(in.word());
  if (c.month == 0) return false;
  if (hyphens ? !in.literal('-') : !in.skip_space()) return false;
  std::size_t year_digits = 0;
  auto year = in.digits(2, 4, &year_digits);
  if (!year || in.at_digit()) return false;
  c.year = full_year(*year, year_digits, now);
  if (!in.skip_space() || !read_clock(in, c, false) || !in.skip_space()) return false;
  return read_zone(in, c);
}

// asctime: "Nov  6 08:49:37 1994", after the weekday.
bool read_asctime(Cursor& in, Civil& c) {
  c.month = month_of(in.word());
  if (c.month == 0 || !in.skip_space()) return false;
  // skip_space before this takes the double blank that pads a one-digit day.
  auto day = in.digits(1, 2);
  if (!day || !in.skip_space() || !read_clock(in, c, true) || !in.skip_space()) return false;
  c.day = *day;
  auto year = in.digits(4, 4);
  if (!year) return false;
  c.year = *year;
  return true;
}

std::optional<sys_seconds> to_time(const Civil& c) {
  if (c.year < 1900 || c.year > 9999) return std::nullopt;
  const year_month_day date{year{c.year}, month{static_cast<unsigned>(c.month)}, day{static_cast<unsigned>(c.day)}};
  // ok() turns away days such as 30 February, and must run before the conversion to sys_days,
  // whose result is not specified for an invalid date.
  if (!date.ok() || c.hour > 23 || c.minute > 59 || c.second > 60) return std::nullopt;
  // A leap second reads as the last second of its minute.
  const int second = c.second == 60 ? 59 : c.second;
  // The offset is east of UTC, so it is subtracted: 08:49:37 at -0500 (-300 minutes) becomes
  // 13:49:37 UTC.
  return sys_seconds{sys_days{date}} + hours{c.hour} + minutes{c.minute} + seconds{second} - minutes{c.offset_minutes};
}

}  // namespace

std::optional<sys_seconds> parse_http_date(std::string_view text, sys_seconds now) {
  Cursor in{core::text::trim_white_space(text)};
  Civil c;
  const std::size_t start = in.at;
  const std::string first = in.word();
  bool weekday = false;
  if (is_one_of(kShortDays, first) || is_one_of(kLongDays, first)) {
    weekday = true;
    in.skip_space();
    // Decides the layout together with the next character: "Sun, 06 Nov" and "Sun 06 Nov" go on to
    // the day-first form, "Sun Nov  6" to asctime.
    const bool comma = in.literal(',');
    in.skip_space();
    // "Sun Nov  6 ...": asctime names the weekday without a comma.
    if (!comma && !in.at_digit()) {
      if (!read_asctime(in, c)) return std::nullopt;
      // asctime carries no zone, so even a trailing "GMT" is refused; the time is taken as UTC.
      if (!in.done()) return std::nullopt;
      return to_time(c);
    }
  } else {
    // The word was not a weekday, so it is given back; a text starting with letters then fails the
    // digit test below.
    in.at = start;
  }
  if (!weekday && !in.at_digit()) return std::nullopt;
  if (!read_day_first(in, c, now)) return std::nullopt;
  in.skip_space();
  if (!in.done()) return std::nullopt;
  return to_time(c);
}

}  // namespace quarnel::core::http
