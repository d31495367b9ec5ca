/*
 * Turns one access log line into a LogLine, or into none when a part it needs is absent or
 * unreadable. A combined line is cut into plain and quoted tokens, and the first plain one that
 * starts with "[" fixes where the others are expected. A W3C line is cut at white space and read
 * through the column positions that read_w3c_fields took from the header, so the header has to be
 * read first. Both ways parse dates and clocks with helpers that consume the front of a
 * string_view, and no state is kept between lines.
 */
#include "analysis/logs/access_log.h"

#include <array>
#include <charconv>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"

namespace quarnel::analysis {

namespace {

using namespace std::chrono;

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The words are views into `text`, which must outlive them.
std::vector<std::string_view> split_ascii_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_ascii_space(text[i])) ++i;
    // White space at the end of the text leaves `i` equal to `start`, which would otherwise add an
    // empty last word.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The whole text must be digits: a sign, a space or a trailing letter gives none, not the number
// read so far.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!core::text::is_ascii_digit(c)) return std::nullopt;
  }
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for T is an error too: "70000" as a std::uint16_t gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops one leading "+" at most: "+200" is 200, but "++200" and a lone "+" give none.
template <class T>
std::optional<T> parse_unsigned_with_plus(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return parse_unsigned<T>(text);
}

// A number of `min` to `max` digits at the front of `text`, consumed.
std::optional<int> take_digits(std::string_view& text, std::size_t min, std::size_t max) {
  // Digits past `max` stay in `text` for the caller's next check to refuse: a year of "20245"
  // leaves "5" where a separator is expected. The small maximum also keeps `value` from
  // overflowing.
  std::size_t n = 0;
  int value = 0;
  while (n < max && n < text.size() && core::text::is_ascii_digit(text[n])) {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  // Too few digits leave `text` as it was.
  if (n < min) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// A month by its English name, full or abbreviated, in any case.
std::optional<unsigned> take_month(std::string_view& text) {
  static constexpr std::array<std::string_view, 12> names = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= 'a' && text[n] <= 'z') ||
                             (text[n] >= 'A' && text[n] <= 'Z'))) {
    ++n;
  }
  // The whole run of letters has to match, so "oct" and "october" are read, but "octo" and "sept"
  // are not.
  const std::string word = core::text::ascii_lower(text.substr(0, n));
  for (unsigned m = 0; m < names.size(); ++m) {
    if (word == names[m] || word == names[m].substr(0, 3)) {
      text.remove_prefix(n);
      return m + 1;
    }
  }
  return std::nullopt;
}

std::optional<sys_days> make_day(int y, unsigned m, unsigned d) {
  const year_month_day date{year{y}, month{m}, day{d}};
  // Without this check the conversion to sys_days would carry the surplus days over, making 31
  // February 2024 the 2nd of March.
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

// Reads hours, minutes and seconds of one or two digits each and leaves what follows to the
// caller. On failure `text` may already be partly consumed.
std::optional<seconds> take_clock(std::string_view& text) {
  auto h = take_digits(text, 1, 2);
  if (!h || !take_char(text, ':')) return std::nullopt;
  auto m = take_digits(text, 1, 2);
  if (!m || !take_char(text, ':')) return std::nullopt;
  auto s = take_digits(text, 1, 2);
  // A second of 60 is let through for leap seconds and carries over in the sum: 23:59:60 becomes
  // midnight of the next day.
  if (!s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  return hours(*h) + minutes(*m) + seconds(*s);
}

// A quoted token keeps the text between its quotes as written; a backslash
// only stops the next character from ending it.
struct Token {
  std::string_view text;
  // Lets the search for the date pass over a quoted token that happens to start with "[".
  bool quoted = false;
};

// The tokens are views into `line`. A quote opens a quoted token only at a token's start; inside a
// plain token it is an ordinary character.
std::vector<Token> combined_tokens(std::string_view line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const std::size_t start = ++i;
      while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
      // A backslash as the last character moves `i` one past the end, so it is clamped here. A
      // missing closing quote makes the token run to the end of the line.
      const std::size_t end = std::min(i, line.size());
      out.push_back({line.substr(start, end - start), true});
      if (i < line.size()) ++i;  // the closing quote
    } else {
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      out.push_back({line.substr(start, i - start), false});
    }
  }
  return out;
}

std::string_view strip_leading(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  return s;
}
std::string_view strip_trailing(std::string_view s, char c) {
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

// "+" as a space and %XX as its byte, then UTF-8 with replacement.
std::string decode_w3c_user_agent(std::string_view text) {
  // The bytes are gathered before any UTF-8 check because one character may span several escapes:
  // "%C3%A9" is a single letter, and neither byte is valid alone. A "%" without two hex digits
  // after it is kept as written.
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() &&
               core::text::hex_digit_value(text[i + 1]) >= 0 &&
               core::text::hex_digit_value(text[i + 2]) >= 0) {
      // "%21" gives 2 * 16 + 1 = 33, the "!".
      bytes += static_cast<char>(core::text::hex_digit_value(text[i + 1]) * 16 +
                                 core::text::hex_digit_value(text[i + 2]));
      // Skips the two hex digits; the loop's own step passes the "%".
      i += 2;
    } else {
      bytes += c;
    }
  }
  std::string out;
  core::append_utf8_with_replacement(bytes, out);
  return out;
}

}  // namespace

// The match is exact, so "Combined" gives none.
std::optional<LogFormat> log_format_from_name(std::string_view name) {
  if (name == "auto") return LogFormat::automatic;
  if (name == "combined") return LogFormat::combined;
  if (name == "w3c") return LogFormat::w3c;
  return std::nullopt;
}

std::string_view log_format_name(LogFormat format) {
  switch (format) {
    case LogFormat::automatic: return "auto";
    case LogFormat::combined: return "combined";
    case LogFormat::w3c: return "w3c";
  }
  // Reached only by a value that is none of the enumerators.
  return "auto";
}

// Unlike split_ascii_space, this returns strings of its own, which do not depend on `text` staying
// alive.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view word : split_ascii_space(text)) out.push_back(core::text::ascii_lower(word));
  return out;
}

// The positions are word indexes into the field list. They fit the data lines because
// parse_w3c_line cuts those with the same splitter. The "#Fields:" prefix must be gone already, or
// as a word of its own it would shift each position by one.
std::optional<W3cFields> read_w3c_fields(std::string_view field_list) {
  const std::vector<std::string> names = split_words(field_list);
  // A name that occurs twice gives its first column. The names are lower-cased by now, so the ones
  // searched for must be lower case as well.
  auto first = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::nullopt;
  };
  // The order of `list` is the order of preference, not of the columns: "cs-uri-stem" wins even
  // where "cs-uri" stands before it.
  auto first_of = [&](std::initializer_list<std::string_view> list) -> std::optional<std::size_t> {
    for (std::string_view name : list) {
      if (auto at = first(name)) return at;
    }
    return std::nullopt;
  };
  const auto date = first("date");
  const auto time = first("time");
  const auto status = first("sc-status");
  const auto uri = first_of({"cs-uri-stem", "cs-uri"});
  if (!date || !time || !status || !uri) return std::nullopt;
  W3cFields fields;
  fields.date = *date;
  fields.time = *time;
  fields.uri = *uri;
  fields.status = *status;
  fields.query = first("cs-uri-query");
  fields.bytes = first_of({"sc-bytes", "cs-bytes"});
  fields.user_agent = first("cs(user-agent)");
  fields.host = first_of({"x-host-header", "cs-host", "cs(host)"});
  return fields;
}

std::optional<LogTime> parse_combined_time(std::string_view text) {
  auto d = take_digits(text, 1, 2);
  if (!d || !take_char(text, '/')) return std::nullopt;
  auto m = take_month(text);
  if (!m || !take_char(text, '/')) return std::nullopt;
  auto y = take_digits(text, 1, 4);
  if (!y || !take_char(text, ':')) return std::nullopt;
  auto clock = take_clock(text);
  if (!clock) return std::nullopt;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  auto oh = take_digits(text, 2, 2);
  if (!oh) return std::nullopt;
  // The minutes of the offset may be left out, so "+02" equals "+0200"; a single further digit is
  // refused.
  int om = 0;
  if (!text.empty()) {
    auto minutes_part = take_digits(text, 2, 2);
    if (!minutes_part) return std::nullopt;
    om = *minutes_part;
  }
  // Anything left after the offset makes the whole time unreadable.
  if (!text.empty() || *oh > 23 || om > 59) return std::nullopt;
  auto day_start = make_day(*y, *m, static_cast<unsigned>(*d));
  if (!day_start) return std::nullopt;
  const seconds offset = hours(*oh) + minutes(om);
  // The offset is how far local time is ahead of UTC, so it is subtracted: 13:55:36 +0200 becomes
  // 11:55:36, and 13:55:36 -0130 becomes 15:25:36.
  return LogTime(*day_start + *clock) - (negative ? -offset : offset);
}

std::optional<LogLine> parse_combined_line(std::string_view line) {
  const std::vector<Token> tokens = combined_tokens(line);
  // The size of the token list stands for "no date found".
  std::size_t date_at = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].quoted && tokens[i].text.starts_with('[')) {
      date_at = i;
      break;
    }
  }
  // A line of three or four tokens without a date has date_at == size.
  if (date_at >= tokens.size() || (date_at != 3 && date_at != 4)) return std::nullopt;
  LogLine out;
  // Three tokens come before the date in the plain grammar; a fourth means that the line is led by
  // its virtual host.
  if (date_at == 4) out.host = std::string(tokens[0].text);
  std::string date_text;
  std::size_t next = date_at + 1;
  const std::string_view date_token = tokens[date_at].text;
  // The date is one token when no space precedes the offset. Otherwise the space splits it in two,
  // and the halves are joined again below.
  if (date_token.ends_with(']')) {
    const std::string_view inner = strip_leading(date_token, '[');
    date_text = inner.substr(0, inner.empty() ? 0 : inner.size() - 1);
  } else {
    if (next >= tokens.size()) return std::nullopt;
    date_text = std::string(strip_leading(date_token, '[')) + ' ' +
                std::string(strip_trailing(tokens[next].text, ']'));
    // Steps over the offset, so that `next` is the request in both cases. In a usual line the date
    // is at 3 and 4, the request at 5, the status at 6 and the size at 7.
    ++next;
  }
  const auto time = parse_combined_time(date_text);
  if (!time) return std::nullopt;
  out.time = *time;
  // Request, status and size must all be there.
  if (next + 2 >= tokens.size()) return std::nullopt;
  const std::string_view request = tokens[next].text;
  const auto status = parse_unsigned<std::uint16_t>(tokens[next + 1].text);
  if (!status) return std::nullopt;
  out.status = *status;
  const std::string_view size = tokens[next + 2].text;
  // A size of "-" leaves `bytes` at 0, but any other text that is no number refuses the line.
  if (size != "-") {
    const auto bytes = parse_unsigned<std::uint64_t>(size);
    if (!bytes) return std::nullopt;
    out.bytes = *bytes;
  }
  // The token at `next + 3` is the referrer, which is not read. A Common line ends at the size and
  // so has no user agent.
  if (next + 4 < tokens.size() && tokens[next + 4].text != "-") {
    out.user_agent = std::string(tokens[next + 4].text);
  }
  const auto words = split_ascii_space(request);
  // Method and target are enough; the protocol may be absent.
  if (words.size() < 2 || words[0] == "-") return std::nullopt;
  const std::string_view target = words[1];
  // Refuses targets that are neither a path nor an absolute URL, such as "a.html" or "*".
  if (!target.starts_with('/') && target.find("://") == std::string_view::npos) return std::nullopt;
  out.path = std::string(target);
  return out;
}

std::optional<LogLine> parse_w3c_line(std::string_view line, const W3cFields& fields) {
  const auto columns = split_ascii_space(line);
  // A column the header does not name and one that a short line lacks both give none.
  auto column = [&](std::optional<std::size_t> at) -> std::optional<std::string_view> {
    if (!at || *at >= columns.size()) return std::nullopt;
    return columns[*at];
  };
  const auto date = column(fields.date);
  const auto time = column(fields.time);
  const auto uri = column(fields.uri);
  const auto status_text = column(fields.status);
  if (!date || !time || !uri || !status_text) return std::nullopt;

  // A copy of the view, since the helpers below consume it.
  std::string_view date_rest = *date;
  auto y = take_digits(date_rest, 1, 4);
  if (!y || !take_char(date_rest, '-')) return std::nullopt;
  auto m = take_digits(date_rest, 1, 2);
  if (!m || !take_char(date_rest, '-')) return std::nullopt;
  auto d = take_digits(date_rest, 1, 2);
  if (!d || !date_rest.empty() || *m < 1) return std::nullopt;
  auto day_start = make_day(*y, static_cast<unsigned>(*m), static_cast<unsigned>(*d));
  std::string_view time_rest = *time;
  auto clock = take_clock(time_rest);
  // A rest after the seconds, such as a fraction in "13:55:36.5", refuses the line.
  if (!day_start || !clock || !time_rest.empty()) return std::nullopt;
  const auto status = parse_unsigned_with_plus<std::uint16_t>(*status_text);
  if (!status) return std::nullopt;

  LogLine out;
  // No offset is applied: the date and time columns are taken as UTC.
  out.time = LogTime(*day_start + *clock);
  out.status = *status;
  out.path = std::string(*uri);
  // The stem "/a" and the query "b=1" are joined to "/a?b=1".
  if (auto query = column(fields.query); query && *query != "-") {
    out.path += '?';
    out.path += *query;
  }
  if (auto bytes = column(fields.bytes)) {
    // The size is optional here, so an unreadable one counts as 0 and the line is kept, unlike in
    // parse_combined_line.
    out.bytes = parse_unsigned_with_plus<std::uint64_t>(*bytes).value_or(0);
  }
  if (auto agent = column(fields.user_agent); agent && *agent != "-") {
    out.user_agent = decode_w3c_user_agent(*agent);
  }
  if (auto host = column(fields.host); host && *host != "-") out.host = std::string(*host);
  return out;
}

}  // namespace quarnel::analysis
