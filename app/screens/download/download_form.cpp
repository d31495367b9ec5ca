/*
 * Fills a form from a set of mirror options, turns the edited texts back into options, and decides
 * whether a start may go ahead. load_options stores the whole options value in the form beside its
 * texts; read_form starts from that copy and overwrites the fields the form edits, so the switches
 * pass through unchanged. An unreadable number does not stop the reading: the field gets a
 * fallback and an entry joins the error list. validated_options runs read_form, puts its checks of
 * addresses and folder ahead of those errors, and returns either the options or one error. Errors
 * carry option ids, which become labels when the message is built.
 */
#include "app/screens/download/download_form.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/screens/number_text.h"
#include "app/screens/split_strings.h"
#include "core/text/ascii.h"
#include "core/url_utils/url_utils.h"
#include "mirror/option_bounds.h"

namespace quarnel::app::screens {
namespace {

using I = DownloadInput;
using Kind = DownloadFormError::Kind;

// A wait or a time limit: no more than a mirror's options take (a day).
constexpr DecimalBounds kSecondsBounds{0, mirror::kMaxMirrorSeconds};

// Indexed by the value of DownloadInput, so an entry must move together with its enumerator:
// limit_rate is number 20 in both. A list that is too short still compiles and leaves empty ids at
// its end.
constexpr std::array<std::string_view, kDownloadInputCount> kInputOptions = {
    "urls",           "headers",         "directory_prefix",    "level",           "follow_tags",
    "ignore_tags",    "domains",         "exclude_domains",     "include_directories", "exclude_directories",
    "accept",         "reject",          "accept_regex",        "reject_regex",    "max_file_size",
    "cut_dirs",       "default_page",    "max_name_length",     "wait",            "waitretry",
    "limit_rate",     "concurrency",     "tries",               "timeout",         "max_redirects",
    "user_agent",     "referer",         "load_cookies",        "http_user",       "http_password",
    "proxy",          "quota"};

// The sample goes in as an argument, so a translation words what surrounds it and cannot alter the
// sample.
std::string example(std::string_view value) {
  const TextArg args[] = {arg("value", value)};
  return translate("download.ph.example", std::nullopt, args).str();
}

// A path's bytes need not be valid UTF-8. Passing them through QString puts the replacement
// character where a sequence cannot be decoded, so the form holds valid text.
std::string lossy_path(const std::filesystem::path& path) {
  const std::string bytes = path.string();
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}


// Expects text that is already trimmed, so that a field of blanks becomes an absent option and not
// an empty string.
std::optional<std::string> set_or_none(const std::string& trimmed) {
  return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

// A whole-number option: empty is the default; anything but a whole number
// within the type's range, or the option's bound when it has one, is the
// field's error and the default.
template <class T>
T whole_option(const std::string& trimmed, T fallback, std::string_view option, std::vector<DownloadFormError>& errors) {
  if (trimmed.empty()) return fallback;
  const mirror::MirrorNumberBound* bound = mirror::mirror_number_bound(option);
  // An option without a bound may use the whole range of its type, which also keeps the cast below
  // from losing digits.
  const std::uint64_t max = bound ? static_cast<std::uint64_t>(bound->max) : std::numeric_limits<T>::max();
  const auto n = read_whole_field(trimmed, 0, max);
  if (n) return static_cast<T>(*n);
  // A number outside the range of an option without a bound, such as "-1" in cut_dirs, is reported
  // as NotAWholeNumber. OutOfRange would make message() look for a bound, find none and print the
  // limits for seconds.
  const bool past_bound = bound && n.error() == NumberRefusal::out_of_range;
  errors.push_back({past_bound ? Kind::OutOfRange : Kind::NotAWholeNumber, std::string(option)});
  return fallback;
}

// The most an option takes, as its error shows it: seconds and counts as
// numbers, sizes in their largest unit ("1024 TB").
std::string bound_max_text(const mirror::MirrorNumberBound& bound) {
  const std::uint64_t max = static_cast<std::uint64_t>(bound.max);
  switch (bound.unit) {
    // Shifting by 40 divides by 1024 four times: 1125899906842624 bytes give 1024. Any remainder
    // is dropped, so a bound should be a whole number of TB to be shown exactly.
    case mirror::MirrorNumberUnit::bytes: return std::to_string(max >> 40) + " TB";
    case mirror::MirrorNumberUnit::bytes_per_second: return std::to_string(max >> 40) + " TB/s";
    case mirror::MirrorNumberUnit::seconds:
    case mirror::MirrorNumberUnit::count: break;
  }
  return decimal_text(bound.max);
}

// A time in seconds: empty is the default; it is finite and within what the
// engine waits, else the field's error and the default.
double seconds_option(const std::string& trimmed, double fallback, std::string_view option,
                      std::vector<DownloadFormError>& errors) {
  // Both ends of the range are accepted: "86400" is read and "86401" is OutOfRange. "-2" is a
  // number too, so it is OutOfRange, while "soon" is NotANumber.
  if (trimmed.empty()) return fallback;
  const auto n = read_decimal_field(trimmed, kSecondsBounds);
  if (n) return *n;
  errors.push_back({n.error() == NumberRefusal::out_of_range ? Kind::OutOfRange : Kind::NotANumber,
                    std::string(option)});
  return fallback;
}

// An id that the catalogue does not hold is shown as it is, so the message still names its field.
std::string option_label(std::string_view id) {
  const DownloadOption* option = find_download_option(id);
  return option ? option->label() : std::string(id);
}

// Takes a decoded code point, not a byte of UTF-8: the byte A0 also occurs inside letters such as
// "à" (C3 A0). The run from 0x2000 to 0x200A is handled in the default branch.
bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x20: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view download_input_option(DownloadInput input) { return kInputOptions[static_cast<std::size_t>(input)]; }

// The comparison is exact, letter case included. Options without a text input, such as the
// switches, give none.
std::optional<DownloadInput> download_input_of(std::string_view option_id) {
  for (std::size_t i = 0; i < kInputOptions.size(); ++i) {
    if (kInputOptions[i] == option_id) return static_cast<DownloadInput>(i);
  }
  return std::nullopt;
}

// These are the two texts that read_form splits at line ends; another multi-line input needs the
// same treatment there.
bool is_multi_line(DownloadInput input) { return input == I::urls || input == I::headers; }

// The switch has no default branch, so a compiler can warn when a new input lacks a placeholder.
// The numbers are literals: changing an option's default does not change them.
std::string download_placeholder(DownloadInput input) {
  switch (input) {
    case I::urls: return "https://example.com/\nhttps://news.example.org/blog/";
    case I::headers: return example("Accept-Language: it-IT");
    case I::directory_prefix: return translate("download.ph.folder").str();
    case I::level: return "5";
    case I::follow_tags: return "a, img";
    case I::ignore_tags: return "script, iframe";
    case I::domains: return "example.com, cdn.example.com";
    case I::exclude_domains: return "ads.example.com, tracker.example.net";
    case I::include_directories: return "/docs, /blog/2024";
    case I::exclude_directories: return "/admin, /cgi-bin, /tmp";
    case I::accept: return "jpg, png, pdf";
    case I::reject: return "zip, mp4, *.iso";
    case I::accept_regex: return "/products/[0-9]+";
    case I::reject_regex: return "[?&]sessionid=";
    case I::max_file_size: return example("50");
    case I::cut_dirs: return "0";
    case I::default_page: return "index.html";
    case I::max_name_length: return "200";
    case I::wait: return "0";
    case I::waitretry: return "10";
    case I::limit_rate: return example("500");
    case I::concurrency: return "1";
    case I::tries: return "20";
    case I::timeout: return "30";
    case I::max_redirects: return "20";
    case I::user_agent: return mirror::MirrorOptions::defaults().user_agent;
    case I::referer: return example("https://www.example-search.com/");
    case I::load_cookies: return example("~/Downloads/cookies.txt");
    case I::http_user: return translate("download.ph.user").str();
    case I::http_password: return translate("download.ph.password").str();
    case I::proxy: return example("http://proxy.example.com:8080");
    case I::quota: return example("500");
  }
  return {};
}

// Texts are looked up at the time of the call, so an error kept across a change of language is
// shown in the new one.
std::string DownloadFormError::message() const {
  auto with_label = [&](std::string_view key) {
    const TextArg args[] = {arg("label", option_label(detail))};
    return translate(key, std::nullopt, args).str();
  };
  switch (kind) {
    case Kind::NoUrl: return translate("download.err.url").str();
    case Kind::BadUrl: {
      const TextArg args[] = {arg("url", detail)};
      return translate("download.err.url_bad", std::nullopt, args).str();
    }
    case Kind::NoFolder: return translate("download.err.dir").str();
    case Kind::BadLevel: {
      const TextArg args[] = {arg("label", option_label("level")),
                              arg("switch", translate("download.screen.no_limit").str())};
      return translate("download.err.level", std::nullopt, args).str();
    }
    case Kind::NotANumber: return with_label("download.err.number");
    case Kind::NotAWholeNumber: return with_label("download.err.whole");
    case Kind::OutOfRange: {
      // seconds_option checks against kSecondsBounds and not this table, so an option without an
      // entry here shows those limits, 0 to 86400.
      const mirror::MirrorNumberBound* bound = mirror::mirror_number_bound(detail);
      const TextArg args[] = {arg("label", option_label(detail)),
                              arg("min", decimal_text(bound ? bound->min : kSecondsBounds.min)),
                              arg("max", bound ? bound_max_text(*bound) : decimal_text(kSecondsBounds.max))};
      return translate("download.err.range", std::nullopt, args).str();
    }
    case Kind::BadSize: return with_label("download.err.size");
    case Kind::Message: return detail;
  }
  return detail;
}

// Picks the largest unit that divides the size without a remainder. The units must run from small
// to large, and there must be at least one with a multiplier above zero. 2097152 is no whole
// number of GB but exactly 2 MB, so it becomes "2".
SizeInUnit format_size_in_unit(std::uint64_t bytes, std::span<const UnitEntry> units, std::size_t default_unit) {
  // Every unit divides zero, so without this line zero would show as "0" in the largest unit. The
  // empty text is read back as 0 by parse_size.
  if (bytes == 0) return {std::string(), default_unit};
  // The test looks at the index before lowering it, so the unsigned counter reaches 0 and stops
  // without wrapping.
  for (std::size_t i = units.size(); i-- > 0;) {
    if (bytes % units[i].multiplier == 0) return {std::to_string(bytes / units[i].multiplier), i};
  }
  // No unit fits exactly, so the smallest one is used with two decimals: 1536 / 1024 is 1.5, and
  // 1000 / 1024 = 0.9766 becomes 0.98.
  const double value = std::round(static_cast<double>(bytes) / static_cast<double>(units[0].multiplier) * 100.0) / 100.0;
  return {decimal_text(value), 0};
}

std::optional<std::uint64_t> parse_size(std::string_view text, std::uint64_t multiplier) {
  const std::string trimmed = trim_text(text);
  if (trimmed.empty()) return 0;
  // Read as every number field reads (an English "1,000" is a thousand, not
  // one); a size past what 64 bits of bytes hold is the most they hold.
  const auto value = read_decimal_field(trimmed, {0, std::numeric_limits<double>::max()});
  // Text that is no number, a negative one and "inf" all end here; the caller reports them as
  // BadSize.
  if (!value) return std::nullopt;
  // Rounds to whole bytes after multiplying: "1.5" with 1048576 gives 1572864, and "0.0005" with
  // 1024 is 0.512 and becomes 1.
  const double bytes = std::round(*value * static_cast<double>(multiplier));
  // Must come before the cast, because converting a double that does not fit in 64 bits is
  // undefined. The literal rounds to 2^64 as a double, and a product that overflowed to infinity
  // is caught as well.
  if (bytes >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(bytes);
}

DownloadForm load_options(const mirror::MirrorOptions& o) {
  DownloadForm form;
  form.text(I::urls) = join_strings(o.urls, "\n");
  form.text(I::headers) = join_strings(o.headers, "\n");
  form.text(I::directory_prefix) = lossy_path(o.directory_prefix);
  form.text(I::load_cookies) = o.load_cookies ? lossy_path(*o.load_cookies) : std::string();
  // A stored level of 0 means no limit and is shown by the switch, set further down, with an empty
  // text. An absent level gives the same empty text with the switch off.
  form.text(I::level) = o.level && *o.level != 0 ? std::to_string(*o.level) : std::string();
  form.text(I::follow_tags) = join_strings(o.follow_tags, ", ");
  form.text(I::ignore_tags) = join_strings(o.ignore_tags, ", ");
  form.text(I::domains) = join_strings(o.domains, ", ");
  form.text(I::exclude_domains) = join_strings(o.exclude_domains, ", ");
  form.text(I::include_directories) = join_strings(o.include_directories, ", ");
  form.text(I::exclude_directories) = join_strings(o.exclude_directories, ", ");
  form.text(I::accept) = join_strings(o.accept, ", ");
  form.text(I::reject) = join_strings(o.reject, ", ");
  form.text(I::accept_regex) = o.accept_regex.value_or(std::string());
  form.text(I::reject_regex) = o.reject_regex.value_or(std::string());
  form.text(I::referer) = o.referer.value_or(std::string());
  form.text(I::http_user) = o.http_user.value_or(std::string());
  form.text(I::http_password) = o.http_password.value_or(std::string());
  form.text(I::proxy) = o.proxy.value_or(std::string());
  form.text(I::default_page) = o.default_page;
  form.text(I::user_agent) = o.user_agent;
  form.text(I::cut_dirs) = std::to_string(o.cut_dirs);
  form.text(I::max_name_length) = std::to_string(o.max_name_length);
  form.text(I::concurrency) = std::to_string(o.concurrency);
  form.text(I::tries) = std::to_string(o.tries);
  form.text(I::max_redirects) = std::to_string(o.max_redirects);
  form.text(I::wait) = decimal_text(o.wait);
  form.text(I::waitretry) = decimal_text(o.waitretry);
  form.text(I::timeout) = decimal_text(o.timeout);
  // The last argument is the unit shown for a size of zero. It matches the starting values in
  // DownloadForm: index 1 for the two sizes, 0 for the rate.
  const SizeInUnit file_size = format_size_in_unit(o.max_file_size, kSizeUnits, 1);
  const SizeInUnit quota = format_size_in_unit(o.quota, kSizeUnits, 1);
  const SizeInUnit rate = format_size_in_unit(o.limit_rate, kRateUnits, 0);
  form.text(I::max_file_size) = file_size.text;
  form.text(I::quota) = quota.text;
  form.text(I::limit_rate) = rate.text;
  form.max_file_size_unit = file_size.unit;
  form.quota_unit = quota.unit;
  form.limit_rate_unit = rate.unit;
  form.no_depth_limit = o.level && *o.level == 0;
  // Carries the fields that have no text of their own, which read_form hands back from here.
  form.options = o;
  return form;
}

ReadDownloadForm read_form(const DownloadForm& form) {
  ReadDownloadForm out{form.options, {}};
  mirror::MirrorOptions& o = out.options;
  // An empty or unreadable number falls back to these defaults and not to the value the form was
  // loaded with: "x" in tries gives the default even if another count was loaded.
  const mirror::MirrorOptions defaults = mirror::MirrorOptions::defaults();
  // Errors are added in the order of the statements below, and validated_options shows the first.
  // Moving a field changes which error the user sees.
  std::vector<DownloadFormError>& errors = out.errors;
  auto trimmed = [&](I input) { return trim_text(form.text(input)); };

  o.urls.clear();
  for (std::string& line : split_to_strings(form.text(I::urls), '\n')) {
    // Comment lines are dropped before the next step, which could otherwise take one for an
    // address.
    if (line.starts_with('#')) continue;
    if (auto typed = core::url_utils::start_url_as_typed(line)) line = std::move(*typed);
    o.urls.push_back(std::move(line));
  }
  o.directory_prefix = std::filesystem::path(trimmed(I::directory_prefix));
  // The switch wins and the text is not even read, so leftover nonsense in the level field causes
  // no error.
  if (form.no_depth_limit) {
    o.level = 0;
  } else if (const std::string level = trimmed(I::level); level.empty()) {
    o.level.reset();
  } else if (const auto n = read_whole_field(level, 1, UINT32_MAX)) {
    o.level = static_cast<std::uint32_t>(*n);
  } else {
    o.level.reset();
    errors.push_back({Kind::BadLevel, "level"});
  }
  o.follow_tags = split_list(form.text(I::follow_tags));
  o.ignore_tags = split_list(form.text(I::ignore_tags));
  o.domains = split_list(form.text(I::domains));
  o.exclude_domains = split_list(form.text(I::exclude_domains));
  o.include_directories = split_list(form.text(I::include_directories));
  o.exclude_directories = split_list(form.text(I::exclude_directories));
  o.accept = split_list(form.text(I::accept));
  o.reject = split_list(form.text(I::reject));
  o.accept_regex = set_or_none(trimmed(I::accept_regex));
  o.reject_regex = set_or_none(trimmed(I::reject_regex));
  auto size = [&](I input, std::uint64_t multiplier, std::uint64_t& field, std::string_view option) {
    // Two kinds of failure share the branch below: a size that was read but exceeds the limit is
    // OutOfRange, and one that could not be read is BadSize. Both leave the field at 0.
    if (const auto bytes = parse_size(form.text(input), multiplier); bytes && *bytes <= mirror::kMaxMirrorBytes) {
      field = *bytes;
    } else {
      field = 0;
      errors.push_back({bytes ? Kind::OutOfRange : Kind::BadSize, std::string(option)});
    }
  };
  // at() throws when the unit index lies outside the table, so whoever sets the index must keep it
  // within the list of units.
  size(I::max_file_size, kSizeUnits.at(form.max_file_size_unit).multiplier, o.max_file_size, "max_file_size");
  size(I::limit_rate, kRateUnits.at(form.limit_rate_unit).multiplier, o.limit_rate, "limit_rate");
  size(I::quota, kSizeUnits.at(form.quota_unit).multiplier, o.quota, "quota");
  o.cut_dirs = whole_option<std::uint32_t>(trimmed(I::cut_dirs), defaults.cut_dirs, "cut_dirs", errors);
  const std::string page = trimmed(I::default_page);
  o.default_page = page.empty() ? defaults.default_page : page;
  o.max_name_length =
      whole_option<std::uint64_t>(trimmed(I::max_name_length), defaults.max_name_length, "max_name_length", errors);
  o.wait = seconds_option(trimmed(I::wait), defaults.wait, "wait", errors);
  o.waitretry = seconds_option(trimmed(I::waitretry), defaults.waitretry, "waitretry", errors);
  o.concurrency = whole_option<std::uint64_t>(trimmed(I::concurrency), defaults.concurrency, "concurrency", errors);
  // A typed 0 is within the accepted range and gives no error; it is raised to one download at a
  // time.
  if (o.concurrency == 0) o.concurrency = 1;
  o.tries = whole_option<std::uint32_t>(trimmed(I::tries), defaults.tries, "tries", errors);
  o.timeout = seconds_option(trimmed(I::timeout), defaults.timeout, "timeout", errors);
  o.max_redirects =
      whole_option<std::uint32_t>(trimmed(I::max_redirects), defaults.max_redirects, "max_redirects", errors);
  const std::string agent = trimmed(I::user_agent);
  o.user_agent = agent.empty() ? defaults.user_agent : agent;
  // Unlike the addresses, header lines that begin with '#' are kept.
  o.headers = split_to_strings(form.text(I::headers), '\n');
  o.referer = set_or_none(trimmed(I::referer));
  const std::string cookies = trimmed(I::load_cookies);
  o.load_cookies = cookies.empty() ? std::nullopt : std::optional<std::filesystem::path>(cookies);
  o.http_user = set_or_none(trimmed(I::http_user));
  // Read without trimming, since blanks can belong to a password. Only a completely empty field
  // counts as none.
  const std::string& password = form.text(I::http_password);
  o.http_password = password.empty() ? std::nullopt : std::optional<std::string>(password);
  o.proxy = set_or_none(trimmed(I::proxy));
  return out;
}

// A quick check of scheme, first character and blanks, not a full parse of the URL. Text shorter
// than the scheme is fine, as substr shortens its result.
bool is_web_address(std::string_view text) {
  std::string_view rest;
  // The scheme in any letter case, as a typed start URL reads it.
  if (core::text::ascii_iequals(text.substr(0, 8), "https://")) rest = text.substr(8);
  else if (core::text::ascii_iequals(text.substr(0, 7), "http://")) rest = text.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;
  // Decoded first so that a wide space such as U+3000 is compared as one code point and not as
  // three bytes.
  const QString tail = QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
  for (const char32_t c : tail.toUcs4()) {
    if (is_unicode_space(c)) return false;
  }
  return true;
}

// The order of the checks decides the one error shown: no address, then the first bad address,
// then the folder, then the first number error.
core::Result<mirror::MirrorOptions, DownloadFormError> validated_options(const DownloadForm& form) {
  ReadDownloadForm read = read_form(form);
  if (read.options.urls.empty()) return core::fail(DownloadFormError{Kind::NoUrl, {}});
  for (const std::string& url : read.options.urls) {
    if (!is_web_address(url)) return core::fail(DownloadFormError{Kind::BadUrl, url});
  }
  if (read.options.directory_prefix.empty()) return core::fail(DownloadFormError{Kind::NoFolder, {}});
  if (!read.errors.empty()) return core::fail(read.errors.front());
  // The move is written out because a member of a local object is not moved implicitly on return;
  // without it the options would be copied.
  return std::move(read.options);
}

// Only builds the path; the folder is not created here.
std::string default_download_folder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (base.isEmpty()) base = QDir::homePath();
  if (base.isEmpty()) base = QDir::tempPath();
  return QDir(base).filePath(QStringLiteral("Quarnel")).toStdString();
}

}  // namespace quarnel::app::screens
