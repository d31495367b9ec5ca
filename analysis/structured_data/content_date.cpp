/*
 * Reads dates out of a page's JSON-LD and article meta values, picks the latest and words a
 * finding when it is too old. Text goes through strict readers built on a small cursor, which
 * accept a whole string or nothing. The JSON walk and the meta values feed one list of UTC
 * instants, whose maximum is compared with a clock passed in by the caller. Failure at any reading
 * step yields an empty optional and the next candidate is tried, so one bad value does not hide a
 * good one.
 */
#include "analysis/structured_data/content_date.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "parse/structured_data.h"

namespace quarnel::analysis {
namespace {

using namespace std::chrono;
using core::json::Value;

// A cursor over the trimmed text; every reader consumes exactly what it
// accepts.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ == s_.size(); }
  bool peek_any(std::string_view chars) const {
    return i_ < s_.size() && chars.find(s_[i_]) != std::string_view::npos;
  }
  bool take(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Has no bounds check: call it only after peek_any has returned true, as read_rfc3339 does.
  char take_any() { return s_[i_++]; }
  // Exactly n digits.
  std::optional<int> number(int n) {
    // Both failure exits come before the position moves, so a failed read leaves the cursor where
    // it was.
    if (i_ + static_cast<std::size_t>(n) > s_.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const char c = s_[i_ + static_cast<std::size_t>(k)];
      if (!core::text::is_ascii_digit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i_ += static_cast<std::size_t>(n);
    return v;
  }
  // One or more digits as microseconds (digits beyond the sixth dropped).
  std::optional<microseconds> fraction() {
    const std::size_t start = i_;
    std::int64_t us = 0;
    int kept = 0;
    while (i_ < s_.size() && core::text::is_ascii_digit(static_cast<unsigned char>(s_[i_]))) {
      // Keeping six digits fixes the unit and also keeps us from overflowing on a long digit run.
      // The rest are still consumed so that the offset can follow: "123456789" gives 123456.
      if (kept < 6) {
        us = us * 10 + (s_[i_] - '0');
        ++kept;
      }
      ++i_;
    }
    if (i_ == start) return std::nullopt;
    // Pads a short fraction to microseconds: "5" becomes 500000, not 5.
    for (; kept < 6; ++kept) us *= 10;
    return microseconds(us);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::optional<sys_days> read_date(Cursor& in) {
  const auto y = in.number(4);
  if (!y || !in.take('-')) return std::nullopt;
  const auto m = in.number(2);
  if (!m || !in.take('-')) return std::nullopt;
  const auto d = in.number(2);
  if (!d) return std::nullopt;
  const year_month_day ymd{year(*y), month(static_cast<unsigned>(*m)),
                           day(static_cast<unsigned>(*d))};
  // The digits alone allow month 13 or 29 February 2023; this check must come before the
  // conversion to sys_days, which would otherwise turn an impossible day into some other date.
  if (!ymd.ok()) return std::nullopt;
  return sys_days(ymd);
}

// HH:MM:SS; a second of 60 (a leap second) is accepted.
std::optional<seconds> read_time(Cursor& in) {
  const auto h = in.number(2);
  if (!h || *h > 23 || !in.take(':')) return std::nullopt;
  const auto m = in.number(2);
  if (!m || *m > 59 || !in.take(':')) return std::nullopt;
  const auto s = in.number(2);
  if (!s || *s > 60) return std::nullopt;
  return hours(*h) + minutes(*m) + seconds(*s);
}

std::optional<ContentDate> read_rfc3339(std::string_view text) {
  Cursor in(text);
  const auto date = read_date(in);
  // The separator is checked before take_any consumes it; this also covers text that ends after
  // the date.
  if (!date || !in.peek_any("Tt ")) return std::nullopt;
  in.take_any();
  const auto time = read_time(in);
  if (!time) return std::nullopt;
  microseconds frac{0};
  if (in.take('.')) {
    const auto f = in.fraction();
    if (!f) return std::nullopt;
    frac = *f;
  }
  minutes offset{0};
  // An offset or Z is required here. Text without one fails at this point and is left to
  // read_naive.
  if (!in.take('Z') && !in.take('z')) {
    if (!in.peek_any("+-")) return std::nullopt;
    const bool negative = in.take_any() == '-';
    const auto oh = in.number(2);
    if (!oh || *oh > 23 || !in.take(':')) return std::nullopt;
    const auto om = in.number(2);
    if (!om || *om > 59) return std::nullopt;
    offset = hours(*oh) + minutes(*om);
    if (negative) offset = -offset;
  }
  if (!in.done()) return std::nullopt;
  // Local time minus its offset is UTC: 10:00 at +02:00 gives 08:00, and 23:30 at -01:30 gives
  // 01:00 the next day. A second of 60 simply carries into the next minute.
  return ContentDate(*date) + *time + frac - offset;
}

std::optional<ContentDate> read_naive(std::string_view text, char separator) {
  Cursor in(text);
  const auto date = read_date(in);
  if (!date || !in.take(separator)) return std::nullopt;
  const auto time = read_time(in);
  // The done check rejects a trailing fraction or offset, so a fraction is accepted only together
  // with an offset.
  if (!time || !in.done()) return std::nullopt;
  return ContentDate(*date) + *time;
}

std::optional<ContentDate> read_day(std::string_view text) {
  Cursor in(text);
  const auto date = read_date(in);
  if (!date || !in.done()) return std::nullopt;
  return ContentDate(*date);
}

bool is_date_member(std::string_view key) {
  return key == "datePublished" || key == "dateModified";
}

}  // namespace

std::optional<ContentDate> parse_content_date(std::string_view text) {
  const std::string_view s = core::text::trim_white_space(text);
  // Every reader starts its own cursor at the beginning of the text, so a failed attempt has no
  // effect on the next one.
  if (auto d = read_rfc3339(s)) return d;
  if (auto d = read_naive(s, 'T')) return d;
  if (auto d = read_naive(s, ' ')) return d;
  return read_day(s);
}

void collect_jsonld_dates(const Value& value, std::vector<ContentDate>& out) {
  // Each entry is a value to walk, or a date member's text to read; entries
  // are pushed in reverse so that they pop in document order.
  struct Entry {
    const Value* value;
    bool date_text;
  };
  // An explicit stack replaces recursion, so nesting depth costs heap memory rather than call
  // stack. The entries point into the caller's tree, which must not change during the walk.
  std::vector<Entry> stack{{&value, false}};
  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    if (e.date_text) {
      if (auto d = parse_content_date(e.value->as_string())) out.push_back(*d);
    } else if (e.value->is_array()) {
      const auto& elements = e.value->as_array();
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) stack.push_back({&*it, false});
    } else if (e.value->is_object()) {
      const auto& members = e.value->as_object().members();
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        // A date member is pushed only when it holds a string; with an object or array neither
        // branch pushes it, which cuts off the whole subtree. Other members are walked whatever
        // their name, and scalars among them match no branch when popped.
        if (!is_date_member(it->key)) {
          stack.push_back({&it->value, false});
        } else if (it->value.is_string()) {
          stack.push_back({&it->value, true});
        }
      }
    }
  }
}

std::optional<ContentDate> latest_content_date(const core::PageData& page) {
  std::vector<ContentDate> dates;
  for (const std::string& block : page.structured.json_ld) {
    auto parsed = core::json::parse(parse::clean_json_ld(block));
    // A block that does not parse adds no dates, and the loop goes on with the next block.
    if (parsed) collect_jsonld_dates(*parsed, dates);
  }
  for (const auto* meta : {&page.article_modified, &page.article_published}) {
    if (!*meta) continue;
    if (auto d = parse_content_date(**meta)) dates.push_back(*d);
  }
  if (dates.empty()) return std::nullopt;
  // max_element needs a non-empty range to yield something that can be dereferenced, hence the
  // return above.
  return *std::max_element(dates.begin(), dates.end());
}

ContentAge content_age_exceeds(ContentDate date, std::int64_t limit_days,
                               system_clock::time_point now) {
  // The clock value is cut to microseconds before the subtraction. With a clock counting
  // nanoseconds, a common nanosecond type would span only about 292 years either side of 1970 and
  // overflow for a date such as year 1.
  const auto age = duration_cast<microseconds>(now.time_since_epoch()) - date.time_since_epoch();
  ContentAge out;
  // 36 hours give 1 and minus 12 hours give 0, so a date less than a day ahead counts as age 0.
  out.days = duration_cast<days>(age).count();  // truncates toward zero
  out.exceeds = out.days > limit_days;
  return out;
}

std::string stale_date_detail(ContentDate date, std::int64_t age_days) {
  // floor, unlike a cast toward zero, keeps dates before 1970 on their own day: 23:00 on 9 March
  // 987 stays 9 March.
  const year_month_day ymd{floor<days>(date)};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u (%lld days old)", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(age_days));
  return buf;
}

std::optional<std::string> stale_content_detail(const core::PageData& page,
                                                std::uint64_t stale_days,
                                                system_clock::time_point now) {
  const auto date = latest_content_date(page);
  if (!date) return std::nullopt;
  // Clamping comes before the cast because UINT64_MAX would otherwise turn into -1, and a page
  // dated today would then count as stale.
  const std::int64_t limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(stale_days, std::numeric_limits<std::int64_t>::max()));
  const ContentAge age = content_age_exceeds(*date, limit, now);
  if (!age.exceeds) return std::nullopt;
  return stale_date_detail(*date, age.days);
}

}  // namespace quarnel::analysis
