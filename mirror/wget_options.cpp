/*
 * Turns wget's long options and wgetrc commands, one per call, into fields of MirrorOptions, and
 * collects warnings beside them in WgetFlags. apply_wget_option tries its tables first and then a
 * chain of single cases; run_wgetrc_command normalizes a command's name and hands most commands
 * that take a value back to it, so both routes share the same parsers and checks. Calls act in
 * order: a later single value replaces an earlier one, while lists, headers and URLs grow. Paths
 * pass confine_path before they are stored or opened, and options that name a file to read must
 * first pass may_read_file.
 */
#include "mirror/wget_options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/encoding/utf8.h"
#include "core/fs/opened_file.h"
#include "core/fs/read_cap.h"
#include "core/fs/typed_path.h"
#include "core/text/ascii.h"
#include "core/text/bounded_number.h"
#include "core/text/quoted.h"
#include "core/text/unicode.h"
#include "mirror/option_bounds.h"
#include "mirror/text_file.h"

namespace quarnel::mirror {

namespace {

using core::CoreError;

// Gives the failures made in this file one kind, config; the message has to name the option
// itself, as nothing is added here.
core::Failure<CoreError> config_error(std::string message) {
  return core::fail(CoreError::config(std::move(message)));
}

std::string_view trim(std::string_view text) {
  return core::text::trim_white_space(text);
}

// A decimal number as a float reader of the standard kind reads it: an
// optional sign, then digits with an optional fraction and exponent (the
// one bounded reader's syntax), or inf, infinity or nan in any case. Too
// large reads as infinity, too small as zero; the callers decide what an
// infinite or negative value means for their option.
std::optional<double> read_float(std::string_view text) {
  std::string_view word = text;
  bool negative = false;
  // The sign is taken off only to recognize the words. The number reader below gets `text` with
  // its sign, and `negative` is kept for the overflow case.
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  const std::string lowered = core::text::ascii_lower(word);
  if (lowered == "inf" || lowered == "infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (lowered == "nan") return std::numeric_limits<double>::quiet_NaN();
  constexpr double kLargest = std::numeric_limits<double>::max();
  // The limits are the whole range of a double, so out_of_range means overflow and nothing else:
  // 1e999 becomes infinity and -1e999 minus infinity, while any other refusal means the text is no
  // number.
  const auto read = core::text::read_bounded_decimal(text, {-kLargest, kLargest}, {".", true});
  if (read) return *read;
  if (read.error() != core::text::NumberRefusal::out_of_range) return std::nullopt;
  return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

// The bound of the option a wget value is read for ("limit-rate" is
// limit_rate's), else that of `fallback` (read-timeout is a time-out).
const MirrorNumberBound& wget_value_bound(std::string_view name, std::string_view fallback) {
  std::string key(name);
  std::replace(key.begin(), key.end(), '-', '_');
  if (const MirrorNumberBound* bound = mirror_number_bound(key)) return *bound;
  // `fallback` must be a name that mirror_number_bound knows, because the result is dereferenced
  // without a test. The callers here pass "quota" and "wait".
  return *mirror_number_bound(fallback);
}

// Splits at commas, trims each piece and drops the empty ones: " a, ,b," gives "a" and "b", and an
// empty value gives an empty list.
std::vector<std::string> list_pieces(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    const std::string_view piece = trim(value.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) return pieces;
    start = comma + 1;
  }
}

// Adds to what is there, so repeating an option extends its list: `--accept=a,b` and then
// `--accept=c` leaves a, b, c. An empty value adds nothing and clears nothing.
void append_list(std::vector<std::string>& field, std::string_view value) {
  for (std::string& piece : list_pieces(value)) field.push_back(std::move(piece));
}

// The options accepted without effect: their warning's form.
enum class Quiet : std::uint8_t { no_effect, ignored, silent };

struct QuietOption {
  std::string_view name;
  Quiet kind;
};

// The array's size must match the number of entries. With a size too large, the rest would be
// filled with empty names, and an empty option name would then match one of them; with a size too
// small the code does not compile.
constexpr std::array<QuietOption, 40> kQuietOptions = {{
    {"quiet", Quiet::no_effect},
    {"no-verbose", Quiet::no_effect},
    {"verbose", Quiet::no_effect},
    {"debug", Quiet::no_effect},
    {"server-response", Quiet::no_effect},
    {"progress", Quiet::no_effect},
    {"show-progress", Quiet::no_effect},
    {"output-file", Quiet::no_effect},
    {"append-output", Quiet::no_effect},
    {"background", Quiet::no_effect},
    {"no-hsts", Quiet::no_effect},
    {"hsts-file", Quiet::no_effect},
    {"inet4-only", Quiet::no_effect},
    {"inet6-only", Quiet::no_effect},
    {"prefer-family", Quiet::no_effect},
    {"retry-connrefused", Quiet::no_effect},
    {"no-http-keep-alive", Quiet::no_effect},
    {"no-cache", Quiet::no_effect},
    {"no-dns-cache", Quiet::no_effect},
    {"no-if-modified-since", Quiet::no_effect},
    {"no-remove-listing", Quiet::no_effect},
    {"compression", Quiet::no_effect},
    {"trust-server-names", Quiet::no_effect},
    {"content-disposition", Quiet::no_effect},
    {"ignore-length", Quiet::no_effect},
    {"strict-comments", Quiet::no_effect},
    {"secure-protocol", Quiet::no_effect},
    {"ca-certificate", Quiet::no_effect},
    {"ca-directory", Quiet::no_effect},
    {"certificate", Quiet::no_effect},
    {"private-key", Quiet::no_effect},
    {"report-speed", Quiet::no_effect},
    {"unlink", Quiet::no_effect},
    {"protocol-directories", Quiet::no_effect},
    {"backups", Quiet::no_effect},
    {"no-clobber-dirs", Quiet::no_effect},
    {"force-html", Quiet::ignored},
    {"base", Quiet::ignored},
    {"force-directories", Quiet::silent},
    {"keep-session-cookies", Quiet::silent},
}};

// These fail the call instead of drawing a warning, with a message that tells them apart from a
// misspelt option.
constexpr std::array<std::string_view, 8> kRefused = {"spider",    "output-document", "post-data",
                                                      "post-file", "method",          "body-data",
                                                      "body-file", "delete-after"};

// Ties an option's name to the flag it turns on. A switch can only set its field to true; a value
// given with it is not looked at.
struct Switch {
  std::string_view name;
  bool MirrorOptions::*field;
};

// Two names may share a field, as adjust-extension and html-extension do. An option that has to
// set false does not fit here, which is why no-use-server-timestamps is handled in
// apply_wget_option.
constexpr std::array<Switch, 22> kSwitches = {{
    {"recursive", &MirrorOptions::recursive},
    {"page-requisites", &MirrorOptions::page_requisites},
    {"convert-links", &MirrorOptions::convert_links},
    {"backup-converted", &MirrorOptions::backup_converted},
    {"adjust-extension", &MirrorOptions::adjust_extension},
    {"html-extension", &MirrorOptions::adjust_extension},
    {"no-parent", &MirrorOptions::no_parent},
    {"span-hosts", &MirrorOptions::span_hosts},
    {"ignore-case", &MirrorOptions::ignore_case},
    {"no-host-directories", &MirrorOptions::no_host_directories},
    {"no-directories", &MirrorOptions::no_directories},
    {"random-wait", &MirrorOptions::random_wait},
    {"no-cookies", &MirrorOptions::no_cookies},
    {"no-proxy", &MirrorOptions::no_proxy},
    {"no-check-certificate", &MirrorOptions::no_check_certificate},
    {"timestamping", &MirrorOptions::timestamping},
    {"continue", &MirrorOptions::continue_download},
    {"no-clobber", &MirrorOptions::no_clobber},
    {"save-headers", &MirrorOptions::save_headers},
    {"content-on-error", &MirrorOptions::content_on_error},
    {"relative", &MirrorOptions::relative_only},
    {"use-server-timestamps", &MirrorOptions::use_server_timestamps},
}};

// The same pairing for options whose value is a comma-separated list; append_list does the work.
struct ListOption {
  std::string_view name;
  std::vector<std::string> MirrorOptions::*field;
};

constexpr std::array<ListOption, 8> kLists = {{
    {"domains", &MirrorOptions::domains},
    {"exclude-domains", &MirrorOptions::exclude_domains},
    {"accept", &MirrorOptions::accept},
    {"reject", &MirrorOptions::reject},
    {"include-directories", &MirrorOptions::include_directories},
    {"exclude-directories", &MirrorOptions::exclude_directories},
    {"follow-tags", &MirrorOptions::follow_tags},
    {"ignore-tags", &MirrorOptions::ignore_tags},
}};

// Headers pile up in the order given, and an empty value drops those gathered so far. The value is
// kept exactly as written, without trimming.
WgetStatus apply_header(MirrorOptions& options, std::string_view value) {
  if (value.empty()) {
    options.headers.clear();
    return {};
  }
  if (value.find(':') == std::string_view::npos) {
    return config_error("header: " + core::text::quoted_form(value) + " is not \"Name: value\"");
  }
  options.headers.emplace_back(value);
  return {};
}

// Sorts the modes into two groups, of which the last named in each counts. An unknown mode returns
// before the options are touched, so the earlier setting survives the error.
WgetStatus apply_restrict_file_names(WgetFlags& flags, std::string_view value) {
  std::optional<RestrictFileNames> os_mode;
  std::optional<RestrictFileNames> case_mode;
  for (const std::string& piece : list_pieces(value)) {
    if (piece == "unix")
      os_mode = RestrictFileNames::unix;
    else if (piece == "windows")
      os_mode = RestrictFileNames::windows;
    else if (piece == "nocontrol")
      os_mode = RestrictFileNames::nocontrol;
    else if (piece == "ascii")
      os_mode = RestrictFileNames::ascii;
    else if (piece == "lowercase")
      case_mode = RestrictFileNames::lowercase;
    else if (piece == "uppercase")
      case_mode = RestrictFileNames::uppercase;
    else
      return config_error("restrict-file-names: unknown mode " + core::text::quoted_form(piece));
  }
  // The field holds a single mode, so an OS mode wins over a case mode: "lowercase,unix" stores
  // unix and adds the warning below. An empty list falls back to auto_.
  flags.options.restrict_file_names = os_mode     ? *os_mode
                                      : case_mode ? *case_mode
                                                  : RestrictFileNames::auto_;
  if (os_mode && case_mode) {
    flags.warnings.emplace_back(
        "--restrict-file-names: case modes cannot be combined with an OS mode here; case ignored");
  }
  return {};
}

// An input file: the path as checked is opened once, and what the opening
// holds is checked again (inside the input folder, when there is one) and
// read, within the cap, on every path.
core::Result<std::string, CoreError> read_confined_file(std::string_view what, std::string_view value,
                                                        const std::filesystem::path& path,
                                                        const WgetConfinement& confinement) {
  const std::string shown = std::string(what) + ": " + core::text::quoted_form(value);
  auto opened = core::fs::open_for_reading(path);
  if (!opened) return config_error("cannot read input file " + std::string(value) + ": " + opened.error().message());
  if (confinement.input_folder) {
    // The name may have come to lead elsewhere between confine_path's check and the opening, so
    // the path of the opened file is compared here. Failing to resolve either side counts as
    // outside.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(*confinement.input_folder, ec);
    auto real = opened->real_path();
    if (ec || !real || !core::fs::lies_inside(*real, base)) {
      return config_error(shown + " is outside the allowed folder " + core::text::quoted_form(base.string()));
    }
  }
  if (!opened->regular) return config_error(shown + " is not a regular file");
  // The caller's limit replaces the general one, whether it is smaller or larger. The size is
  // compared before reading, so a file over the limit is never loaded into memory.
  const std::uint64_t cap = confinement.max_input_bytes.value_or(core::fs::kMaxReadFileBytes);
  if (opened->size > cap) {
    return config_error(shown + " has " + std::to_string(core::fs::megabytes_up(opened->size)) + " MB: at most " +
                        std::to_string(cap / 1048576) + " MB are read");
  }
  auto text = read_text_file(opened->read_path());
  if (!text) return config_error("cannot read input file " + std::string(value) + ": " + text.error());
  return std::move(*text);
}

// The one place that decides whether an option may name a file to read:
// the parser resolves every spelling to its canonical option first.
WgetStatus may_read_file(const WgetConfinement& confinement) {
  // An input folder takes precedence: files may then be read, but only inside it, even if
  // files_refused is set. With neither set reading is open; with files_refused alone, its text
  // becomes the error.
  if (confinement.input_folder || !confinement.files_refused) return {};
  return config_error(*confinement.files_refused);
}

WgetStatus apply_input_file(WgetFlags& flags, std::string_view value,
                            const WgetConfinement& confinement) {
  // Caught here because "-" would otherwise be taken as the name of a file.
  if (value == "-") return config_error("--input-file=- (stdin) is not supported");
  if (auto allowed = may_read_file(confinement); !allowed) return allowed;
  auto path = confine_path("input-file", std::filesystem::path(std::string(value)),
                           confinement.input_folder);
  if (!path) return core::fail(std::move(path).error());
  auto text = read_confined_file("input-file", value, *path, confinement);
  if (!text) return core::fail(std::move(text).error());
  const std::size_t before = flags.options.urls.size();
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    // Without a newline, `newline` is npos and substr takes all that is left, so a last line
    // without a line end still counts.
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    // Only a # at the start marks a comment; one further on is a URL's fragment and stays.
    if (line.empty() || line.front() == '#') continue;
    flags.options.urls.emplace_back(line);
  }
  // `urls` may already hold entries from elsewhere, so the file's share is the difference. A file
  // that adds none is still recorded, with 0.
  flags.input_files.push_back({std::string(value), flags.options.urls.size() - before});
  return {};
}

// The wgetrc commands that apply a long option with their value.
struct OptionCommand {
  std::string_view command;
  std::string_view option;
};

// The three time-out commands all lead to the one "timeout" option. "execute" must not appear as a
// target: its absence keeps a command from starting another command, so the two functions cannot
// call each other without end.
constexpr std::array<OptionCommand, 35> kOptionCommands = {{
    {"level", "level"},
    {"reclevel", "level"},
    {"tries", "tries"},
    {"quota", "quota"},
    {"wait", "wait"},
    {"waitretry", "waitretry"},
    {"timeout", "timeout"},
    {"readtimeout", "timeout"},
    {"connecttimeout", "timeout"},
    {"limitrate", "limit-rate"},
    {"cutdirs", "cut-dirs"},
    {"maxredirect", "max-redirect"},
    {"header", "header"},
    {"accept", "accept"},
    {"reject", "reject"},
    {"domains", "domains"},
    {"excludedomains", "exclude-domains"},
    {"followtags", "follow-tags"},
    {"ignoretags", "ignore-tags"},
    {"includedirectories", "include-directories"},
    {"excludedirectories", "exclude-directories"},
    {"acceptregex", "accept-regex"},
    {"rejectregex", "reject-regex"},
    {"defaultpage", "default-page"},
    {"restrictfilenames", "restrict-file-names"},
    {"dirprefix", "directory-prefix"},
    {"directoryprefix", "directory-prefix"},
    {"useragent", "user-agent"},
    {"referer", "referer"},
    {"loadcookies", "load-cookies"},
    {"user", "http-user"},
    {"httpuser", "http-user"},
    {"password", "http-password"},
    {"httppassword", "http-password"},
    {"httppasswd", "http-password"},
}};

// These set `proxy` to their value; an empty value clears it.
constexpr std::array<std::string_view, 4> kProxyCommands = {"proxy", "httpproxy", "httpsproxy",
                                                            "allproxy"};

// A command whose value is a yes or a no. `command` is the normalized name to match, and `display`
// is the spelling used in the error for a bad value.
struct OnOffCommand {
  std::string_view command;
  std::string_view display;
  bool MirrorOptions::*field;  // null for mirror
  // True where the field says the reverse of the command: "parent = off" has to set no_parent to
  // true.
  bool opposite;
};

constexpr std::array<OnOffCommand, 27> kOnOffCommands = {{
    {"robots", "robots", &MirrorOptions::robots, false},
    {"parent", "parent", &MirrorOptions::no_parent, true},
    {"noparent", "no_parent", &MirrorOptions::no_parent, false},
    {"cookies", "cookies", &MirrorOptions::no_cookies, true},
    {"clobber", "clobber", &MirrorOptions::no_clobber, true},
    {"noclobber", "noclobber", &MirrorOptions::no_clobber, false},
    {"useproxy", "use_proxy", &MirrorOptions::no_proxy, true},
    {"directories", "directories", &MirrorOptions::no_directories, true},
    {"hostdirectories", "host_directories", &MirrorOptions::no_host_directories, true},
    {"checkcertificate", "check_certificate", &MirrorOptions::no_check_certificate, true},
    {"continue", "continue", &MirrorOptions::continue_download, false},
    {"recursive", "recursive", &MirrorOptions::recursive, false},
    {"spanhosts", "span_hosts", &MirrorOptions::span_hosts, false},
    {"randomwait", "random_wait", &MirrorOptions::random_wait, false},
    {"ignorecase", "ignore_case", &MirrorOptions::ignore_case, false},
    {"saveheaders", "save_headers", &MirrorOptions::save_headers, false},
    {"convertlinks", "convert_links", &MirrorOptions::convert_links, false},
    {"timestamping", "timestamping", &MirrorOptions::timestamping, false},
    {"relativeonly", "relative_only", &MirrorOptions::relative_only, false},
    {"htmlextension", "adjust_extension", &MirrorOptions::adjust_extension, false},
    {"adjustextension", "adjust_extension", &MirrorOptions::adjust_extension, false},
    {"pagerequisites", "page_requisites", &MirrorOptions::page_requisites, false},
    {"contentonerror", "content_on_error", &MirrorOptions::content_on_error, false},
    {"backupconverted", "backup_converted", &MirrorOptions::backup_converted, false},
    {"useservertimestamps", "use_server_timestamps", &MirrorOptions::use_server_timestamps, false},
    {"usesevertimestamps", "use_server_timestamps", &MirrorOptions::use_server_timestamps, false},
    {"mirror", "mirror", nullptr, false},
}};

// Overwrites the level, so order matters: a level given before is lost, and one given after
// replaces the 0, which is also what parse_count_value makes of "inf".
void apply_mirror(MirrorOptions& options) {
  options.recursive = true;
  options.mirror = true;
  options.timestamping = true;
  options.level = 0;
}

}  // namespace

core::Result<std::filesystem::path, CoreError> confine_path(
    std::string_view what, const std::filesystem::path& path,
    const std::optional<std::filesystem::path>& folder) {
  // Without a folder nothing is confined: the path only goes through home_as_typed, and its error
  // is passed on under the option's name.
  if (!folder) {
    auto own = core::fs::home_as_typed(path);
    if (!own) return config_error(std::string(what) + ": " + own.error().message);
    return std::move(*own);
  }
  std::error_code ec;
  // Both sides are brought to canonical form before they are compared; otherwise a folder that is
  // itself reached through a link would seem not to contain its own files.
  const std::filesystem::path base = std::filesystem::weakly_canonical(*folder, ec);
  if (ec)
    return config_error(std::string(what) + ": cannot use the allowed folder " +
                        core::text::quoted_form(folder->string()) + ": " + ec.message());
  // A relative path starts from the allowed folder, not from the working directory; an absolute
  // one is accepted if it ends up inside. With the folder /data, "../etc" becomes /etc and is
  // refused below.
  const std::filesystem::path joined = (path.is_absolute() ? path : base / path).lexically_normal();
  // Follows links in the part that exists, so a link that leads out of the folder is seen. The
  // rest need not exist, which lets an output folder be named before it is created.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(joined, ec);
  // "~" is the home folder on every typed path (core/fs/typed_path.h),
  // never a folder of that name inside this one: outside it.
  const bool home = !path.empty() && path.native().front() == '~';
  if (ec || home || !core::fs::lies_inside(resolved, base)) {
    return config_error(std::string(what) + ": " + core::text::quoted_form(path.string()) +
                        " is outside the allowed folder " + core::text::quoted_form(base.string()));
  }
  // The resolved path is returned, not the one typed, so that what the caller stores or opens is
  // the path that was checked.
  return resolved;
}

// Reads a byte count with an optional k, m, g or t in either case, as powers of 1024: "1.5k" gives
// 1536. "inf" gives 0, and a fraction of a byte is cut off, so "1.3k" gives 1331.
core::Result<std::uint64_t, CoreError> parse_size_value(std::string_view name,
                                                        std::string_view value) {
  const std::string_view trimmed = trim(value);
  const std::string lowered = core::text::ascii_lower(trimmed);
  if (lowered == "inf" || lowered == "infinity") return std::uint64_t{0};
  std::string_view number = trimmed;
  double multiplier = 1;
  if (!number.empty()) {
    switch (number.back()) {
      case 'k':
      case 'K': multiplier = 1024.0; break;
      case 'm':
      case 'M': multiplier = 1048576.0; break;
      case 'g':
      case 'G': multiplier = 1073741824.0; break;
      case 't':
      case 'T': multiplier = 1099511627776.0; break;
      default: break;
    }
    // A multiplier other than 1 shows that a suffix was found. It is taken off here, and the trim
    // below then allows a space before it, as in "2 m".
    if (multiplier != 1) number.remove_suffix(1);
  }
  const auto read = read_float(trim(number));
  // NaN needs its own test: it compares false with everything, so it would pass both the test for
  // negative values and the bound below.
  if (!read || std::isnan(*read) || *read < 0) {
    return config_error(std::string(name) + ": invalid size " + core::text::quoted_form(trimmed));
  }
  // Past the bound (an infinite number too) is refused, not held at the
  // most 64 bits count: no quota or rate that large is meant.
  const double bytes = std::trunc(*read * multiplier);
  // Has to come before the cast, since converting a double that does not fit into 64 bits is
  // undefined. An infinite product, as from 1e999, is caught here as well.
  if (bytes > static_cast<double>(kMaxMirrorBytes)) {
    return config_error(mirror_bound_message(wget_value_bound(name, "quota"), name, core::text::quoted_form(trimmed)));
  }
  return static_cast<std::uint64_t>(bytes);
}

// Accepts plain decimal digits with at most one leading plus sign: "+5" gives 5, while "-5", "1.0"
// and a lone "+" are refused. "inf" and "infinity" give 0.
core::Result<std::uint32_t, CoreError> parse_count_value(std::string_view name,
                                                         std::string_view value) {
  const std::string lowered = core::text::ascii_lower(value);
  if (lowered == "inf" || lowered == "infinity") return std::uint32_t{0};
  std::string_view digits = trim(value);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t count = 0;
  bool ok = !digits.empty();
  for (char c : digits) {
    if (!core::text::is_ascii_digit(c)) {
      ok = false;
      break;
    }
    count = count * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so `count` never exceeds 4294967295 before it is multiplied by ten,
    // and 64 bits cannot wrap however long the text is. 4294967296 is the first value refused.
    if (count > 4294967295ull) {
      ok = false;
      break;
    }
  }
  if (!ok)
    return config_error(std::string(name) + ": invalid number " + core::text::quoted_form(value));
  return static_cast<std::uint32_t>(count);
}

// Gives seconds; a number without a suffix already is in seconds. Fractions are kept, so "1.5m"
// gives 90. The suffixes count in lower case only, so "5M" is an invalid time.
core::Result<double, CoreError> parse_time_value(std::string_view name, std::string_view value) {
  const std::string_view trimmed = trim(value);
  std::string_view number = trimmed;
  double multiplier = 1;
  if (!number.empty()) {
    switch (number.back()) {
      case 's':
        multiplier = 1;
        number.remove_suffix(1);
        break;
      case 'm':
        multiplier = 60;
        number.remove_suffix(1);
        break;
      case 'h':
        multiplier = 3600;
        number.remove_suffix(1);
        break;
      case 'd':
        multiplier = 86400;
        number.remove_suffix(1);
        break;
      case 'w':
        multiplier = 604800;
        number.remove_suffix(1);
        break;
      default: break;
    }
  }
  const auto read = read_float(trim(number));
  // An infinite time would be stored as null and make the stored jobs
  // unreadable; it is refused like a value that is no number at all.
  if (!read || !std::isfinite(*read) || *read < 0 || !std::isfinite(*read * multiplier)) {
    // Covers a product that overflows as well as a bad number: 1e305 is finite, but "1e305w" is
    // not once multiplied by 604800.
    return config_error(std::string(name) + ": invalid time " + core::text::quoted_form(trimmed));
  }
  const double seconds = *read * multiplier;
  // Finite values past the limit get a message of their own that names the bound, where text that
  // is no usable number is called invalid.
  if (seconds > kMaxMirrorSeconds) {
    return config_error(mirror_bound_message(wget_value_bound(name, "wait"), name, core::text::quoted_form(trimmed)));
  }
  return seconds;
}

// Ignores case and surrounding white space, but takes just the eight words below. An empty value
// is an error, not a yes, so "recursive=" fails.
core::Result<bool, CoreError> parse_on_off(std::string_view display_name, std::string_view value) {
  const std::string lowered = core::text::ascii_lower(trim(value));
  if (lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true") return true;
  if (lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false") return false;
  return config_error(std::string(display_name) + ": expected on/off, got " +
                      core::text::quoted_form(value));
}

// `name` comes without its leading dashes and must match exactly; the first match decides. Most
// branches either store the value or return an error that leaves their field as it was.
WgetStatus apply_wget_option(WgetFlags& flags, std::string_view name,
                             std::optional<std::string_view> given,
                             const WgetConfinement& confinement) {
  MirrorOptions& o = flags.options;
  // From here on a missing value and an empty one are the same. For "header" both clear the
  // headers gathered so far.
  const std::string_view value = given.value_or(std::string_view());
  for (const Switch& s : kSwitches) {
    if (s.name == name) {
      o.*s.field = true;
      return {};
    }
  }
  for (const ListOption& l : kLists) {
    if (l.name == name) {
      append_list(o.*l.field, value);
      return {};
    }
  }
  // A silent option matches neither test and returns without a word, but it must still be listed,
  // or it would end as an unknown option.
  for (const QuietOption& q : kQuietOptions) {
    if (q.name != name) continue;
    if (q.kind == Quiet::no_effect)
      flags.warnings.push_back("--" + std::string(name) + " has no effect");
    if (q.kind == Quiet::ignored) flags.warnings.push_back("--" + std::string(name) + " ignored");
    return {};
  }
  for (std::string_view refused : kRefused) {
    if (refused == name) {
      return config_error("--" + std::string(name) + " is not supported by the mirror downloader");
    }
  }
  // This helper and the two after it write the field only once the value has been read, so a bad
  // value keeps the earlier setting. They pass `name` on, so the error shows the option that was
  // used.
  const auto set_count = [&](std::uint32_t& field) -> WgetStatus {
    auto count = parse_count_value(name, value);
    if (!count) return core::fail(std::move(count).error());
    field = *count;
    return {};
  };
  const auto set_time = [&](double& field) -> WgetStatus {
    auto time = parse_time_value(name, value);
    if (!time) return core::fail(std::move(time).error());
    field = *time;
    return {};
  };
  const auto set_size = [&](std::uint64_t& field) -> WgetStatus {
    auto size = parse_size_value(name, value);
    if (!size) return core::fail(std::move(size).error());
    field = *size;
    return {};
  };
  if (name == "no-use-server-timestamps") {
    o.use_server_timestamps = false;
  } else if (name == "mirror") {
    apply_mirror(o);
  } else if (name == "level") {
    auto count = parse_count_value(name, value);
    if (!count) return core::fail(std::move(count).error());
    o.level = *count;
  } else if (name == "tries") {
    return set_count(o.tries);
  } else if (name == "cut-dirs") {
    return set_count(o.cut_dirs);
  } else if (name == "max-redirect") {
    return set_count(o.max_redirects);
  } else if (name == "wait") {
    return set_time(o.wait);
  } else if (name == "waitretry") {
    return set_time(o.waitretry);
  } else if (name == "timeout" || name == "read-timeout" || name == "connect-timeout") {
    // One field serves all three time-outs, so whichever comes last sets it for all.
    return set_time(o.timeout);
  } else if (name == "quota") {
    return set_size(o.quota);
  } else if (name == "limit-rate") {
    return set_size(o.limit_rate);
  } else if (name == "max-file-size") {
    return set_size(o.max_file_size);
  } else if (name == "accept-regex") {
    // Stored as text without being compiled, so a faulty pattern is not reported from here.
    o.accept_regex = std::string(value);
  } else if (name == "reject-regex") {
    o.reject_regex = std::string(value);
  } else if (name == "default-page") {
    o.default_page = std::string(value);
  } else if (name == "user-agent") {
    o.user_agent = std::string(value);
  } else if (name == "referer") {
    o.referer = std::string(value);
  } else if (name == "http-user" || name == "user") {
    o.http_user = std::string(value);
  } else if (name == "http-password" || name == "password") {
    o.http_password = std::string(value);
  } else if (name == "directory-prefix") {
    // The one path checked against the output folder; the files to be read are checked against the
    // input folder.
    auto path = confine_path("directory-prefix", std::filesystem::path(std::string(value)),
                             confinement.output_folder);
    if (!path) return core::fail(std::move(path).error());
    o.directory_prefix = std::move(*path);
  } else if (name == "load-cookies") {
    if (auto allowed = may_read_file(confinement); !allowed) return allowed;
    auto path = confine_path("load-cookies", std::filesystem::path(std::string(value)),
                             confinement.input_folder);
    if (!path) return core::fail(std::move(path).error());
    // Only the path is kept. Unlike an input file, the cookie file is not opened here, so a
    // missing one causes no error at this point.
    o.load_cookies = std::move(*path);
  } else if (name == "header") {
    return apply_header(o, value);
  } else if (name == "restrict-file-names") {
    return apply_restrict_file_names(flags, value);
  } else if (name == "regex-type") {
    // The choice has no effect, yet a misspelt type is still an error, and only a known one gets
    // the warning.
    if (value != "pcre" && value != "posix") {
      return config_error("regex-type: unknown type " + core::text::quoted_form(value));
    }
    flags.warnings.emplace_back(
        "--regex-type ignored: patterns always use the mirror's own regular-expression syntax "
        "(RE2)");
  } else if (name == "input-file") {
    return apply_input_file(flags, value, confinement);
  } else if (name == "execute") {
    return run_wgetrc_command(flags, value, confinement);
  } else if (name == "dns-timeout") {
    flags.warnings.emplace_back("--dns-timeout ignored");
  } else if (name == "save-cookies") {
    flags.warnings.emplace_back("--save-cookies ignored: cookies are kept for the session only");
  } else {
    // Reached only when no table and no branch above knows the name, so a new option needs an
    // entry in one of them.
    return config_error("unknown option --" + std::string(name));
  }
  return {};
}

WgetStatus run_wgetrc_command(WgetFlags& flags, std::string_view command,
                              const WgetConfinement& confinement) {
  // Splits at the first equals sign, so the value may contain more of them: "header=Cookie: a=b"
  // keeps "Cookie: a=b" whole.
  const std::size_t equals = command.find('=');
  if (equals == std::string_view::npos) {
    return config_error("-e " + core::text::quoted_form(command) + ": expected name=value");
  }
  const std::string_view written = command.substr(0, equals);
  std::string name;
  for (char c : trim(written)) {
    // Hyphens, underscores and case do not count in a command's name: "Limit-Rate", "limit_rate"
    // and "limitrate" all become "limitrate", the form the tables are written in.
    if (c == '-' || c == '_') continue;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view value = trim(command.substr(equals + 1));
  // All the proxy commands share one field, so the last one given holds whatever scheme its name
  // mentions, and an empty value removes a proxy set through another of them.
  if (std::find(kProxyCommands.begin(), kProxyCommands.end(), name) != kProxyCommands.end()) {
    if (value.empty()) {
      flags.options.proxy.reset();
    } else {
      flags.options.proxy = std::string(value);
    }
    return {};
  }
  for (const OptionCommand& c : kOptionCommands) {
    // The value goes through the same parser and the same confinement as the long option, so
    // loadcookies cannot reach a file that --load-cookies may not. Errors name the option, not the
    // command as typed.
    if (c.command == name) return apply_wget_option(flags, c.option, value, confinement);
  }
  for (const OnOffCommand& c : kOnOffCommands) {
    if (c.command != name) continue;
    auto on = parse_on_off(c.display, value);
    if (!on) return core::fail(std::move(on).error());
    // Only mirror has no field, because it sets several. "mirror=off" undoes nothing: options that
    // an earlier mirror turned on stay on.
    if (!c.field) {
      if (*on) apply_mirror(flags.options);
    } else {
      // With `opposite` the answer is turned round: "cookies=off" reads as false and stores true
      // in no_cookies, while "noclobber=on" is stored as it is.
      flags.options.*c.field = c.opposite ? !*on : *on;
    }
    return {};
  }
  // An unknown command only warns and the call succeeds, unlike an unknown long option, which is
  // an error. The warning shows the name as it was typed, not the normalized form.
  flags.warnings.push_back("-e " + std::string(written) + ": unknown or ignored wgetrc command");
  return {};
}

}  // namespace quarnel::mirror
