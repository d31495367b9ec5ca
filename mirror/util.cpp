/*
 * Formats with calendar arithmetic and its own English names, so neither the locale nor the time
 * zone changes the text.
 */
#include "mirror/util.h"

#include <cstdio>

namespace quarnel::mirror {

std::string format_http_date(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Floor, not a cast, which rounds toward zero: 1.001 seconds before 1970 must give 23:59:58, not
  // 23:59:59.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto days = floor<std::chrono::days>(seconds);
  const year_month_day date(days);
  const hh_mm_ss clock(seconds - days);
  const weekday day(days);
  char text[64];
  // c_encoding counts from Sunday as 0, matching kDays; months count from 1, hence the minus one.
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[day.c_encoding()],
                static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace quarnel::mirror
