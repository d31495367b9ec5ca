/*
 * Reads, checks, stores and times schedules. A new schedule goes through schedule_to_store, which
 * validates it and makes its paths absolute; one already in the file goes through
 * refuse_stored_schedule, which only judges it. check_schedule_writable has to pass before a
 * write, since the codecs here cannot all report a failure. next_run works out the due instant
 * from the last run or the creation time, in the zone that local_zone picks. The record
 * descriptions at the end tie the types to their JSON form.
 */
#include "service/schedules/schedule.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <date/date.h>
#include <date/tz.h>

#include "core/encoding/utf8.h"
#include "core/fs/typed_path.h"
#include "core/text/unicode.h"
#include "export/format_name.h"
#include "mirror/filter.h"
#include "mirror/option_bounds.h"
#include "service/crawls/crawl_limits.h"
#include "service/crawls/typed_start_urls.h"
#include "service/mirror/mirror_paths.h"
#include "service/utc_instant.h"

namespace quarnel::service {

namespace json = core::json;

// The cast gives nanoseconds whatever tick the platform's system clock has.
core::Timestamp schedule_read_time() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

namespace {

constexpr std::string_view kInvalidUtf8Path = "path contains invalid UTF-8 characters";

// The fraction is written only when there is one, with as few of 3, 6 or 9
// digits as carry it.
int fraction_digits(std::int64_t nanos) {
  if (nanos == 0) return 0;
  // The coarsest unit is tried first. 120,000,000 ns needs three digits, 1,500,000 ns needs six
  // (.001500) and 1,500 ns needs all nine.
  if (nanos % 1000000 == 0) return 3;
  if (nanos % 1000 == 0) return 6;
  return 9;
}

// Takes exactly `count` ASCII digits. The view and the result change only when all of them are
// there, so a failed call consumes nothing.
bool read_digits(std::string_view& s, std::size_t count, int& out) {
  if (s.size() < count) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  out = value;
  s.remove_prefix(count);
  return true;
}

bool eat(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// "YYYY-MM-DDTHH:MM:SS" with an optional fraction; no offset.
std::optional<LocalDateTime> parse_local_date_time(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // Each part has a fixed width, so 2024-5-1 is refused. The view is the function's own copy, and
  // the parts consumed before a failure do not matter to the caller.
  if (!read_digits(s, 4, y) || !eat(s, '-') || !read_digits(s, 2, mo) || !eat(s, '-') ||
      !read_digits(s, 2, d) || !eat(s, 'T') || !read_digits(s, 2, h) || !eat(s, ':') ||
      !read_digits(s, 2, mi) || !eat(s, ':') || !read_digits(s, 2, sec)) {
    return std::nullopt;
  }
  std::int64_t nanos = 0;
  // A dot with nothing after it is refused here; a dot followed by something other than a digit is
  // caught below, because that text is left over.
  if (eat(s, '.')) {
    if (s.empty()) return std::nullopt;
    int digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
      // Digits after the ninth are read but dropped, not rounded, which also keeps the number from
      // overflowing.
      if (digits < 9) nanos = nanos * 10 + (s.front() - '0');
      ++digits;
      s.remove_prefix(1);
    }
    // Scales a short fraction up to nanoseconds: .5 gives 5 and is multiplied by ten eight times,
    // to 500,000,000.
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }
  // Any text left over is refused, which covers a trailing Z or an offset. A leap second written
  // as 60 is refused too.
  if (!s.empty() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  const date::year_month_day ymd = date::year{y} / date::month{static_cast<unsigned>(mo)} /
                                   date::day{static_cast<unsigned>(d)};
  // The calendar check catches days that a month does not have, such as 30 February.
  if (!ymd.ok()) return std::nullopt;
  // The result counts from the epoch as a clock on the wall would show it. It becomes an instant
  // only when local_time_to_utc applies a zone.
  return LocalDateTime{date::local_days{ymd}.time_since_epoch() + std::chrono::hours{h} +
                       std::chrono::minutes{mi} + std::chrono::seconds{sec} +
                       std::chrono::nanoseconds{nanos}};
}

std::string format_local_date_time(LocalDateTime t) {
  const date::local_time<std::chrono::nanoseconds> local{t.time_since_epoch()};
  // Flooring, unlike truncation, puts a time before 1970 on its own day, so the clock part stays
  // between zero and 24 hours.
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<std::chrono::nanoseconds> clock{local - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()));
  std::string out = buffer;
  const std::int64_t nanos = clock.subseconds().count();
  if (int digits = fraction_digits(nanos)) {
    char frac[16];
    // The fraction is padded to nine digits and then cut from the right. For 1,500,000 ns the
    // buffer holds 001500000 and the first six digits are kept.
    std::snprintf(frac, sizeof frac, "%09lld", static_cast<long long>(nanos));
    out += '.';
    out.append(frac, static_cast<std::size_t>(digits));
  }
  return out;
}

// A codec over a JSON string converted by `parse`, written by `format`.
template <class T, class Traits>
struct TextFormCodec {
  using value_type = T;
  static constexpr std::string_view expecting = Traits::expecting;
  static bool read(json::TextReader& in, T& out) {
    std::string text;
    if (!json::StringCodec::read(in, text)) return false;
    return convert(in, text, out);
  }
  static bool read(json::ValueReader& in, const json::Value& v, T& out) {
    std::string text;
    if (!json::StringCodec::read(in, v, text)) return false;
    return convert(in, text, out);
  }
  static void write(json::Writer& out, const T& value) { out.string(Traits::format(value)); }

 private:
  template <class In>
  static bool convert(In& in, const std::string& text, T& out) {
    // The target is assigned only after the text has parsed. Both readers come through here, so
    // text and parsed values are refused with the same message.
    auto parsed = Traits::parse(text);
    if (!parsed) return in.fail(Traits::failure(text));
    out = *parsed;
    return true;
  }
};


struct LocalDateTimeTraits {
  static constexpr std::string_view expecting = "a local date-time";
  static std::optional<LocalDateTime> parse(const std::string& t) { return parse_local_date_time(t); }
  static std::string format(LocalDateTime t) { return format_local_date_time(t); }
  static std::string failure(const std::string& t) {
    return json::invalid_value(json::found_string(t), expecting);
  }
};
using LocalDateTimeCodec = TextFormCodec<LocalDateTime, LocalDateTimeTraits>;

// The hours of an every-hours schedule, under the bound a schedule is added
// with: one written by hand outside it does not read, and so is kept in the
// file as it is, named in a warning, and not run.
struct EveryHoursCodec {
  using value_type = std::uint32_t;
  static constexpr std::string_view expecting = json::U32Codec::expecting;
  static bool read(json::TextReader& in, std::uint32_t& out) {
    // The range is checked after the number has been read, so `out` may already hold a refused
    // number; the false result is what tells the caller not to use it.
    return json::U32Codec::read(in, out) && check(in, out);
  }
  static bool read(json::ValueReader& in, const json::Value& v, std::uint32_t& out) {
    return json::U32Codec::read(in, v, out) && check(in, out);
  }
  static void write(json::Writer& out, std::uint32_t hours) { json::U32Codec::write(out, hours); }

 private:
  template <class In>
  static bool check(In& in, std::uint32_t hours) {
    if (auto refused = every_hours_refusal(hours)) return in.fail(*refused);
    return true;
  }
};

// The index in these tables is the weekday a WeeklySpec holds, with Monday as 0. Both tables must
// keep this order, and next_run_in relies on the same count.
constexpr std::string_view kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kLongDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                          "friday", "saturday", "sunday"};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, independent of the locale; other bytes have to match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct WeekdayTraits {
  static constexpr std::string_view expecting = "a weekday";
  static std::optional<std::uint8_t> parse(const std::string& t) {
    // Short and long names are both read, in any case, but only the short one is written: FRIDAY
    // reads as 4 and is stored as Fri.
    for (std::uint8_t i = 0; i < 7; ++i) {
      if (equal_ignoring_ascii_case(t, kShortDays[i]) || equal_ignoring_ascii_case(t, kLongDays[i])) {
        return i;
      }
    }
    return std::nullopt;
  }
  // The remainder keeps the index inside the table even for a day that did not come from parse.
  static std::string format(std::uint8_t day) { return std::string(kShortDays[day % 7]); }
  static std::string failure(const std::string&) { return "short or long weekday names expected"; }
};
using WeekdayCodec = TextFormCodec<std::uint8_t, WeekdayTraits>;

// Export requests have their own reader over parsed values; an element that
// does not read is dropped, as the export layer decides.
struct ExportSpecsCodec {
  using value_type = std::vector<core::ExportSpec>;
  static constexpr std::string_view expecting = "a sequence";
  static bool read(json::TextReader& in, value_type& out) {
    // The value is read whole first, because the export readers work on parsed values and not on
    // the text.
    json::Value v;
    if (!in.read_value(v)) return false;
    if (!v.is_array()) return in.fail(json::invalid_type("a value", expecting));
    out = read_specs(in.set_aside().on, v.as_array());
    return true;
  }
  static bool read(json::ValueReader& in, const json::Value& v, value_type& out) {
    if (!v.is_array()) return in.fail_invalid_type(v, expecting);
    out = read_specs(in.set_aside().on, v.as_array());
    return true;
  }
  static void write(json::Writer& out, const value_type& specs) {
    out.begin_array();
    // Checked by check_schedule_writable before any write; written by the
    // document's own writer, so that a file of records gets the keys each
    // spec kept.
    for (const auto& spec : specs) json::write_json(out, spec);
    out.end_array();
  }

 private:
  // Each read on its own, as core::read_export_specs_value does; in a file
  // of records (`in_file`) each keeps the keys it does not know.
  static value_type read_specs(bool in_file, const json::Array& elements) {
    if (!in_file) return core::read_export_specs_value(elements);
    value_type specs;
    for (const json::Value& element : elements) {
      // Each element gets its own reader, so an error in one does not spoil the next. An element
      // that fails is simply not added, and the list can come out shorter than the array.
      json::ValueReader one(json::default_float_style<core::ExportSpec>());
      one.set_aside().on = true;
      core::ExportSpec spec{};
      if (json::CodecFor<core::ExportSpec>::read(one, element, spec)) specs.push_back(std::move(spec));
    }
    return specs;
  }
};

// Stores a mirror action as the bare options object, with no further key around it. That is why
// refuse_kept_schedule_values can put a field's path directly after "action.mirror.".
struct MirrorOptionsCodec {
  using value_type = MirrorAction;
  static constexpr std::string_view expecting = "a map";
  static bool read(json::TextReader& in, MirrorAction& out) {
    json::Object object;
    if (!json::ObjectCodec::read(in, object)) return false;
    return convert(in, json::Value(std::move(object)), out);
  }
  static bool read(json::ValueReader& in, const json::Value& v, MirrorAction& out) {
    if (!v.is_object()) return in.fail_invalid_type(v, expecting);
    return convert(in, v, out);
  }
  // Checked by check_schedule_writable before any write.
  static void write(json::Writer& out, const MirrorAction& action) {
    (void)mirror::serialize_mirror_options(out, action.options);
  }

 private:
  // In a file of records the options keep the keys they do not know.
  template <class In>
  static bool convert(In& in, const json::Value& v, MirrorAction& out) {
    // The options are read with a reader of their own, so its error has to be passed on to the
    // outer reader by hand.
    json::ValueReader one(json::default_float_style<mirror::MirrorOptions>());
    one.set_aside().on = in.set_aside().on;
    mirror::MirrorOptions options{};
    if (!json::CodecFor<mirror::MirrorOptions>::read(one, v, options)) return in.fail(one.take_error().message);
    // What the inner reader set aside is handed to the outer one; it would be lost with the local
    // reader otherwise.
    in.set_aside().take(std::move(one.set_aside()), "");
    out.options = std::move(options);
    return true;
  }
};

// Turns a wall clock time into an instant by subtracting the zone's offset. None means that the
// time and the one an hour later are both skipped by the zone.
std::optional<core::Timestamp> local_time_to_utc(const date::time_zone* zone, LocalDateTime local) {
  const date::local_time<std::chrono::nanoseconds> t{local.time_since_epoch()};
  // The second round is for a time that a clock change skips. Where clocks jump from 02:00 to
  // 03:00, 02:30 does not exist, so 03:30 is taken and the run is not lost that day.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto when = t + std::chrono::hours{attempt};
    // The zone is asked in whole seconds, but the result is built from `when`, so a fraction of a
    // second survives.
    const date::local_info info = zone->get_info(date::floor<std::chrono::seconds>(when));
    if (info.result == date::local_info::unique || info.result == date::local_info::ambiguous) {
      // For a repeated hour `first` is the earlier instant.
      return core::Timestamp{when.time_since_epoch() - info.first.offset};
    }
  }
  return std::nullopt;
}

// TZ first, as the C library reads it ("Europe/Berlin" or ":Europe/Berlin");
// a value the zone database does not know leaves the system's zone.
const date::time_zone* local_zone() {
  // An empty TZ counts as unset here and leads to the system's zone.
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    try {
      // locate_zone throws for a name it does not know, for instance a rule such as CET-1CEST. The
      // empty handler then lets control go on to the system's zone.
      return date::locate_zone(name);
    } catch (const std::exception&) {
    }
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    // UTC is the last resort. Should this throw too, for want of a zone database, the callers in
    // this file catch it.
    return date::locate_zone("UTC");
  }
}

// Gives the instant a schedule is due after its last run. The present time plays no part, so the
// result may lie in the past, which means that the run is overdue.
std::optional<core::Timestamp> next_run_in(const Schedule& schedule, const date::time_zone* zone) {
  if (const auto* once = std::get_if<OnceSpec>(&schedule.spec)) {
    // A one-time schedule is spent after its first run, whatever the result of that run was.
    if (schedule.last_run) return std::nullopt;
    return local_time_to_utc(zone, once->at);
  }
  // Before the first run the creation time is the base. A daily schedule for 09:00 that was
  // created at 10:00 is therefore first due the next day.
  const core::Timestamp base = schedule.last_run.value_or(schedule.created_at);
  if (const auto* every = std::get_if<EveryHoursSpec>(&schedule.spec)) {
    // These are elapsed hours and not clock times, so the local hour shifts when the clocks
    // change. The lower bound of 1 keeps a zero from making the schedule due again at its own
    // base.
    return base + std::chrono::hours{std::max<std::uint32_t>(every->hours, 1)};
  }
  const std::string& time = std::holds_alternative<DailySpec>(schedule.spec)
                                ? std::get<DailySpec>(schedule.spec).time
                                : std::get<WeeklySpec>(schedule.spec).time;
  // A time stored with blanks around it (before they were trimmed on the
  // way in) reads as the time it was accepted as.
  const auto at = parse_schedule_time(core::text::trim_white_space(time));
  // A time that cannot be read means no next run, not a guessed one.
  if (!at) return std::nullopt;
  // The search starts on the local calendar day of the base, which can differ from the day in UTC.
  const auto base_local = zone->to_local(base);
  const date::local_days first_day = date::floor<date::days>(base_local);
  // The range has to reach at least seven days ahead: when a weekly time has already passed on its
  // own weekday, the next match is at k = 7. The loop also moves on a day when the zone skips the
  // time.
  for (int k = 0; k < 9; ++k) {
    const date::local_days day = first_day + date::days{k};
    if (const auto* weekly = std::get_if<WeeklySpec>(&schedule.spec)) {
      // date counts Sunday as 0; ours counts Monday as 0.
      const unsigned monday_based = (date::weekday{day}.c_encoding() + 6) % 7;
      // The shift above turns date's Sunday, 0, into 6 and its Monday, 1, into 0, to match the
      // stored weekday.
      if (monday_based != weekly->weekday) continue;
    }
    const auto candidate = local_time_to_utc(zone, LocalDateTime{day.time_since_epoch() + *at});
    // The candidate must be later than the base. With an equal one allowed, a run that started
    // exactly on time would be due again at once.
    if (candidate && *candidate > base) return candidate;
  }
  return std::nullopt;
}

ServiceResult<void> check_utf8(std::string_view text) {
  if (!core::is_valid_utf8(text)) return core::fail(ServiceError::invalid_input("json: " + std::string(kInvalidUtf8Path)));
  return {};
}

}  // namespace

std::string_view schedule_kind_name(const ScheduleSpec& spec) {
  // The names stand in the order of the variant's alternatives, because the index picks them.
  // JsonTagged<ScheduleSpec> below uses the same words, and the two have to change together.
  static constexpr std::string_view kNames[] = {"daily", "weekly", "every_hours", "once"};
  return kNames[spec.index()];
}

// Reads hours and minutes of one or two digits each, so 7:5 is five past seven, 425 minutes after
// midnight. 24:00 and 7:60 are refused. Blanks are refused as well, which is why the callers trim
// first.
std::optional<std::chrono::minutes> parse_schedule_time(std::string_view text) {
  // Takes at most two digits off the front of `text`, which it changes through the captured
  // reference. A third digit stays behind and fails the check for the colon or for the end.
  auto number = [&](int max) -> std::optional<int> {
    std::size_t n = 0;
    int value = 0;
    while (n < text.size() && n < 2 && text[n] >= '0' && text[n] <= '9') {
      value = value * 10 + (text[n] - '0');
      ++n;
    }
    if (n == 0 || value > max) return std::nullopt;
    text.remove_prefix(n);
    return value;
  };
  const auto hours = number(23);
  if (!hours || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  const auto minutes = number(59);
  if (!minutes || !text.empty()) return std::nullopt;
  return std::chrono::minutes{*hours * 60 + *minutes};
}

// Returns the message when the hours are refused and nothing when they are fine. The file reader
// and validate_schedule both ask here, so they cannot disagree about the range.
std::optional<std::string> every_hours_refusal(std::uint32_t hours) {
  if (hours >= 1 && hours <= kMaxEveryHours) return std::nullopt;
  return "hours must be between 1 and " + std::to_string(kMaxEveryHours);
}

ServiceResult<void> refuse_compressed_export_folders(const Schedule& schedule) {
  for (const core::ExportSpec& out : schedule.exports) {
    if (auto refused = exporting::out_folder_refusal(out.dir, "a schedule's export", "exports[].dir")) {
      return core::fail(ServiceError::invalid_input(std::move(*refused)));
    }
  }
  return {};
}

ServiceResult<void> validate_schedule(const Schedule& schedule) {
  QUARNEL_TRY_SERVICE(refuse_compressed_export_folders(schedule));
  // A scheduled mirror is stored only with options its start takes.
  if (const auto* mirror = std::get_if<MirrorAction>(&schedule.action)) {
    if (auto refused = mirror::refuse_mirror_numbers(mirror->options)) {
      return core::fail(ServiceError::invalid_input(std::move(refused->message)));
    }
  }
  if (const auto* every = std::get_if<EveryHoursSpec>(&schedule.spec)) {
    if (auto refused = every_hours_refusal(every->hours)) return core::fail(ServiceError::invalid_input(*refused));
    // An every-hours schedule has no time of day, so the check below does not concern it. A
    // one-time schedule does reach that check, but passes it with a null pointer.
    return {};
  }
  const std::string* time = nullptr;
  if (const auto* daily = std::get_if<DailySpec>(&schedule.spec)) time = &daily->time;
  if (const auto* weekly = std::get_if<WeeklySpec>(&schedule.spec)) time = &weekly->time;
  // The trimmed time is judged, but the message quotes it as it was given.
  if (time && !parse_schedule_time(core::text::trim_white_space(*time))) {
    return core::fail(
        ServiceError::invalid_input("invalid time '" + *time + "', expected HH:MM"));
  }
  return {};
}

namespace {

// The record written again and read as a file of records names the first
// value its file read kept aside (the field holds its default meanwhile).
template <class T>
std::optional<json::KeptField> kept_value_in(const T& record) {
  // A record that cannot be written or read back counts as having nothing kept; this function does
  // not report those failures itself.
  auto text = json::write_json_file(record, json::Form::compact);
  if (!text) return std::nullopt;
  std::vector<json::KeptField> kept;
  if (!json::read_json_file<T>(*text, &kept) || kept.empty()) return std::nullopt;
  return std::move(kept.front());
}

}  // namespace

ServiceResult<void> refuse_kept_schedule_values(const Schedule& schedule) {
  std::optional<json::KeptField> kept;
  std::string where;
  // A crawl action without a configuration of its own has nothing to look through and passes.
  if (const auto* crawl = std::get_if<CrawlAction>(&schedule.action); crawl && crawl->config) {
    kept = kept_value_in(*crawl->config);
    where = "action.crawl.config.";
  } else if (const auto* download = std::get_if<MirrorAction>(&schedule.action)) {
    kept = kept_value_in(download->options);
    where = "action.mirror.";
  }
  if (!kept) return {};
  return core::fail(ServiceError::invalid_input("the schedule's " + where + kept->path + " is invalid (" +
                                                kept->reason + "); " + std::string(kKeptScheduleValueEnd)));
}

// The paths are refused and not completed, because the folder they were typed in is not part of
// the schedule. The first relative path ends the check: mirror options, then exports, then
// imports.
ServiceResult<void> refuse_relative_schedule_paths(const Schedule& schedule) {
  constexpr std::string_view again = "add the schedule again from the folder it was typed in";
  if (const auto* download = std::get_if<MirrorAction>(&schedule.action)) {
    QUARNEL_TRY_SERVICE(refuse_relative_mirror_paths(download->options, again));
  }
  const auto refuse = [&](std::string_view what, const std::string& path) -> ServiceResult<void> {
    // An empty path is not absolute and is refused here, while schedule_to_store takes it as the
    // current folder.
    if (std::filesystem::path(path).is_absolute()) return {};
    return core::fail(ServiceError::invalid_input("the " + std::string(what) + " " + path +
                                                  " is not a full path: " + std::string(again)));
  };
  for (const core::ExportSpec& out : schedule.exports) QUARNEL_TRY_SERVICE(refuse("export folder", out.dir));
  for (const ScheduleImport& import : schedule.imports) QUARNEL_TRY_SERVICE(refuse("import file", import.file));
  return {};
}

// Judges a schedule as it stands and changes nothing. The first refusal is returned, so the cheap
// checks of values come before the one that writes the record and reads it back.
ServiceResult<void> refuse_stored_schedule(const Schedule& schedule) {
  QUARNEL_TRY_SERVICE(validate_schedule(schedule));
  if (const auto* crawl = std::get_if<CrawlAction>(&schedule.action); crawl && crawl->config) {
    if (auto refused = refuse_stored_crawl(*crawl->config)) {
      return core::fail(ServiceError::invalid_input("the schedule's action.crawl.config: " + *refused));
    }
  }
  QUARNEL_TRY_SERVICE(refuse_kept_schedule_values(schedule));
  return refuse_relative_schedule_paths(schedule);
}

// Works on its own copy, which is returned only when every step has passed, so a refused schedule
// leaves the caller's one unchanged.
ServiceResult<Schedule> schedule_to_store(Schedule schedule) {
  QUARNEL_TRY_SERVICE(validate_schedule(schedule));
  std::string* time = nullptr;
  if (auto* daily = std::get_if<DailySpec>(&schedule.spec)) time = &daily->time;
  if (auto* weekly = std::get_if<WeeklySpec>(&schedule.spec)) time = &weekly->time;
  // The trimmed view points into the very string that is being replaced, so a new string is made
  // from it before the assignment.
  if (time) *time = std::string(core::text::trim_white_space(*time));
  // A configuration no run could start with would fail every run.
  if (auto* crawl = std::get_if<CrawlAction>(&schedule.action); crawl && crawl->config) {
    if (auto refused = read_start_urls_as_typed(*crawl->config)) return core::fail(ServiceError::invalid_input(*refused));
    if (auto refused = refuse_stored_crawl(*crawl->config)) return core::fail(ServiceError::invalid_input(*refused));
  }
  if (auto* download = std::get_if<MirrorAction>(&schedule.action)) {
    // A start URL the mirror refuses would fail every run.
    if (auto seeds = mirror::parse_seed_urls(download->options.urls); !seeds) {
      return core::fail(ServiceError::from_core(seeds.error()));
    }
    // The runs start from other folders (serve, the window, an OS task).
    QUARNEL_TRY_SERVICE(make_mirror_paths_absolute(download->options));
  }
  const auto absolute = [](std::string& path) -> ServiceResult<void> {
    // None is the folder it was given in, as "." is.
    auto made = core::fs::absolute_as_typed(std::filesystem::path(path.empty() ? "." : path));
    if (!made) return core::fail(ServiceError::from_core(made.error()));
    path = made->string();
    return {};
  };
  // The paths are completed against the current folder, so this has to happen in the process where
  // they were typed. Afterwards refuse_relative_schedule_paths accepts them.
  for (core::ExportSpec& out : schedule.exports) QUARNEL_TRY_SERVICE(absolute(out.dir));
  for (ScheduleImport& import : schedule.imports) QUARNEL_TRY_SERVICE(absolute(import.file));
  return schedule;
}

std::optional<core::Timestamp> next_run(const Schedule& schedule) {
  try {
    return next_run_in(schedule, local_zone());
  } catch (const std::exception&) {
    return std::nullopt;  // dates beyond what the zone database can place
  }
}

// An unknown zone name gives no next run. next_run differs in this, since it falls back on the
// system's zone.
std::optional<core::Timestamp> next_run_in_zone(const Schedule& schedule, std::string_view zone) {
  try {
    return next_run_in(schedule, date::locate_zone(zone));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Seconds are cut off and not rounded, so 12:34:59 shows as 12:34. When no local zone can be used,
// the time is shown in UTC.
std::string format_local_minutes(core::Timestamp t) {
  try {
    const auto local = local_zone()->to_local(date::floor<std::chrono::seconds>(t));
    return date::format("%Y-%m-%d %H:%M", date::floor<std::chrono::minutes>(local));
  } catch (const std::exception&) {
    return date::format("%Y-%m-%d %H:%M", date::floor<std::chrono::minutes>(t));
  }
}

LocalDateTime to_local_date_time(core::Timestamp t) {
  try {
    // Only the count is carried over: the result is the reading of the local clock and no longer
    // tells which zone it was in.
    return LocalDateTime{local_zone()->to_local(t).time_since_epoch()};
  } catch (const std::exception&) {
    return LocalDateTime{t.time_since_epoch()};
  }
}

std::string format_local_time(core::Timestamp t, const std::string& pattern) {
  // With whole seconds, %S in the pattern prints two digits; a finer time would make date add a
  // fraction.
  const auto seconds = date::floor<std::chrono::seconds>(t);
  try {
    return date::format(pattern, local_zone()->to_local(seconds));
  } catch (const std::exception&) {
    return date::format(pattern, seconds);
  }
}

std::string format_local_date_time(LocalDateTime t, const std::string& pattern) {
  // The value is already local time, so no zone is looked up. The fraction is dropped so that %S
  // prints plain seconds.
  const date::local_seconds local{std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch())};
  return date::format(pattern, local);
}

std::optional<LocalDateTime> parse_local_minutes_or_seconds(std::string_view text) {
  // "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", read as the stored form is.
  constexpr std::size_t kMinutes = 16;
  constexpr std::size_t kSeconds = 19;
  // 2024-05-01T08:30 has 16 characters and gets :00 added to become the stored form. The exact
  // lengths also keep out a fraction, which parse_local_date_time alone would accept.
  if (text.size() == kMinutes) return parse_local_date_time(std::string(text) + ":00");
  if (text.size() == kSeconds) return parse_local_date_time(text);
  return std::nullopt;
}

// Has to be called before a schedule is written. MirrorOptionsCodec::write drops its result, so a
// failure that is not found here would go unnoticed.
ServiceResult<void> check_schedule_writable(const Schedule& schedule) {
  for (const auto& spec : schedule.exports) {
    if (auto ok = core::check_export_spec_writable(spec); !ok) {
      return core::fail(ServiceError::invalid_input("json: " + ok.error()));
    }
  }
  for (const auto& import : schedule.imports) QUARNEL_TRY_SERVICE(check_utf8(import.file));
  if (const auto* mirror = std::get_if<MirrorAction>(&schedule.action)) {
    // The options are written out only to see whether that works; the text itself is not used.
    if (auto written = mirror::mirror_options_json(mirror->options); !written) {
      return core::fail(ServiceError::invalid_input("json: " + written.error()));
    }
  }
  if (schedule.last_result) {
    // The outputs of the last run are written with the schedule, so their text has to be valid
    // UTF-8 as well.
    for (const auto& output : schedule.last_result->outputs) QUARNEL_TRY_SERVICE(check_utf8(output));
  }
  return {};
}

// Keeps the parts of an error that can be stored as data. The error's kind is recorded in each
// case, while a more exact cause is added only for the reasons listed in the switch.
ScheduleFailure schedule_failure_of(const ServiceError& error) {
  ScheduleFailure failure{"error", std::string(kind_name(error.kind)), std::nullopt, std::nullopt};
  using R = ServiceErrorReason;
  // These words end up in stored records and do not follow the enumerators exactly:
  // crawl_storage_failed becomes storage. Renaming an enumerator must leave the words alone.
  switch (error.reason) {
    case R::no_start_url: failure.cause = "no_start_url"; break;
    case R::profile_missing: failure.cause = "profile_missing"; break;
    case R::no_crawl_config: failure.cause = "no_crawl_config"; break;
    case R::folder_in_use: failure.cause = "folder_in_use"; break;
    case R::crawl_storage_failed: failure.cause = "storage"; break;
    case R::crawl_file_lost: failure.cause = "file_lost"; break;
    case R::crawl_worker_failed: failure.cause = "worker"; break;
    case R::crawl_analysis_failed: failure.cause = "analysis"; break;
    case R::browser_unsupported_platform: failure.cause = "browser_unsupported_platform"; break;
    case R::browser_download_status: failure.cause = "browser_download_status"; break;
    case R::browser_unreachable: failure.cause = "browser_unreachable"; break;
    case R::browser_download_corrupt: failure.cause = "browser_download_corrupt"; break;
    case R::browser_launch_failed: failure.cause = "browser_launch_failed"; break;
    default: break;
  }
  // Zero stands for no HTTP answer. The field then stays empty, and the record leaves its key out.
  if (error.http_status != 0) failure.http_status = error.http_status;
  failure.system_error = core::portable_error_number(error.system_error);
  return failure;
}

// An error number from the system has priority. ENOENT is filled in only when there is none and
// the error's kind is NotFound; other errors without a number keep the field empty.
ScheduleImportProblem schedule_import_problem_of(const std::string& file, const ServiceError& error) {
  ScheduleImportProblem problem{file, core::portable_error_number(error.system_error)};
  // An import file that is not there says so by ENOENT.
  if (!error.system_error && error.kind == ServiceErrorKind::NotFound) problem.system_error = ENOENT;
  return problem;
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using namespace service;

RecordDesc<DailySpec> JsonRecord<DailySpec>::describe() {
  return {"Daily", {field<&DailySpec::time>("time")}};
}
RecordDesc<WeeklySpec> JsonRecord<WeeklySpec>::describe() {
  // The weekday is a number in memory but a name in the file, which is the work of WeekdayCodec.
  return {"Weekly",
          {field<&WeeklySpec::weekday, WeekdayCodec>("weekday"), field<&WeeklySpec::time>("time")}};
}
RecordDesc<EveryHoursSpec> JsonRecord<EveryHoursSpec>::describe() {
  return {"EveryHours", {field<&EveryHoursSpec::hours, EveryHoursCodec>("hours")}};
}
RecordDesc<OnceSpec> JsonRecord<OnceSpec>::describe() {
  return {"Once", {field<&OnceSpec::at, LocalDateTimeCodec>("at")}};
}
TaggedDesc<ScheduleSpec> JsonTagged<ScheduleSpec>::describe() {
  // The number in each entry is the index in the variant, so moving an alternative there means
  // moving it here and in schedule_kind_name.
  return {"ScheduleSpec",
          {newtype<ScheduleSpec, 0>("daily"), newtype<ScheduleSpec, 1>("weekly"),
           newtype<ScheduleSpec, 2>("every_hours"), newtype<ScheduleSpec, 3>("once")}};
}
RecordDesc<CrawlAction> JsonRecord<CrawlAction>::describe() {
  return {"Crawl",
          {field<&CrawlAction::profile>("profile"), field<&CrawlAction::config>("config"),
           field<&CrawlAction::name>("name")}};
}
TaggedDesc<ScheduleAction> JsonTagged<ScheduleAction>::describe() {
  // The mirror entry names its codec because the action is stored as its bare options, while a
  // crawl action is read through its own record.
  return {"ScheduleAction",
          {newtype<ScheduleAction, 0>("crawl"), newtype<ScheduleAction, 1, MirrorOptionsCodec>("mirror")}};
}
RecordDesc<ScheduleImport> JsonRecord<ScheduleImport>::describe() {
  return {"ScheduleImport",
          {field<&ScheduleImport::file>("file"), field<&ScheduleImport::name>("name"),
           field<&ScheduleImport::url_column>("url_column"),
           field<&ScheduleImport::priority_column>("priority_column")}};
}
RecordDesc<ScheduleFailure> JsonRecord<ScheduleFailure>::describe() {
  // The last three keys are left out when empty and may be missing on reading. The fields before
  // them have no such rule.
  return {"ScheduleFailure",
          {field<&ScheduleFailure::what>("what"), field<&ScheduleFailure::state>("state"),
           field<&ScheduleFailure::cause>("cause"), field<&ScheduleFailure::system_error>("system_error"),
           // Only where there is one: the answers and records without it read as they did.
           field<&ScheduleFailure::http_status>("http_status").defaulted().omit_when([](const ScheduleFailure& f) {
             return !f.http_status;
           }),
           field<&ScheduleFailure::reason>("reason").defaulted().omit_when([](const ScheduleFailure& f) {
             return !f.reason;
           }),
           field<&ScheduleFailure::start_problem>("start_problem").defaulted().omit_when(
               [](const ScheduleFailure& f) { return !f.start_problem; })}};
}
RecordDesc<ScheduleImportProblem> JsonRecord<ScheduleImportProblem>::describe() {
  return {"ScheduleImportProblem",
          {field<&ScheduleImportProblem::file>("file"), field<&ScheduleImportProblem::system_error>("system_error")}};
}
RecordDesc<ScheduleResult> JsonRecord<ScheduleResult>::describe() {
  // Both instants go through the UTC codec. The finishing time may be absent, which is why its
  // codec is wrapped as optional.
  return {"ScheduleResult",
          {field<&ScheduleResult::started_at, UtcInstantCodec>("started_at"),
           field<&ScheduleResult::finished_at, OptionalCodec<UtcInstantCodec>>("finished_at"),
           field<&ScheduleResult::ok>("ok"), field<&ScheduleResult::message>("message"),
           field<&ScheduleResult::crawl_id>("crawl_id"),
           field<&ScheduleResult::mirror_job>("mirror_job"),
           field<&ScheduleResult::outputs>("outputs"), field<&ScheduleResult::changes>("changes"),
           field<&ScheduleResult::failure>("failure").defaulted().omit_when(
               [](const ScheduleResult& r) { return !r.failure; }),
           field<&ScheduleResult::import_problems>("import_problems").defaulted().omit_when(
               [](const ScheduleResult& r) { return r.import_problems.empty(); })}};
}
RecordDesc<Schedule> JsonRecord<Schedule>::describe() {
  // Two fields must read because next_run_in and the scheduler depend on them: with last_run
  // quietly emptied, a one-time schedule that has already run would be due again. An empty
  // baseline_created_at is left out of the file, not written as null.
  return {"Schedule",
          {field<&Schedule::id>("id"), field<&Schedule::name>("name"), field<&Schedule::spec>("spec"),
           field<&Schedule::action>("action"),
           field<&Schedule::exports, ExportSpecsCodec>("exports").defaulted(),
           field<&Schedule::imports>("imports").defaulted(),
           // Run on a guess, a schedule would run where its file may mean it
           // not to: a value of these that does not read keeps it aside whole.
           field<&Schedule::enabled>("enabled").defaulted().must_read(),
           field<&Schedule::created_at, UtcInstantCodec>("created_at").defaulted(),
           field<&Schedule::last_run, OptionalCodec<UtcInstantCodec>>("last_run").must_read(),
           field<&Schedule::last_result>("last_result"),
           field<&Schedule::baseline_crawl>("baseline_crawl"),
           field<&Schedule::baseline_created_at>("baseline_created_at")
               .omit_when([](const Schedule& s) { return !s.baseline_created_at; }),
           field<&Schedule::alert_webhook>("alert_webhook")}};
}

}  // namespace quarnel::core::json
