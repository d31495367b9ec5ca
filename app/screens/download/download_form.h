// The download form as values: the working MirrorOptions that holds every
// switch and the file-name rule, the 32 typed texts, the three unit choices
// and the "No limit" switch; loading a MirrorOptions into it, reading it back
// with the errors of the number fields, and the checks before a start.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/screens/download/download_options.h"
#include "core/result.h"
#include "mirror/options.h"

namespace quarnel::app::screens {

enum class DownloadInput : std::uint8_t {
  urls, headers, directory_prefix, level, follow_tags, ignore_tags, domains, exclude_domains,
  include_directories, exclude_directories, accept, reject, accept_regex, reject_regex, max_file_size, cut_dirs,
  default_page, max_name_length, wait, waitretry, limit_rate, concurrency, tries, timeout, max_redirects,
  user_agent, referer, load_cookies, http_user, http_password, proxy, quota,
};
inline constexpr std::size_t kDownloadInputCount = 32;

// The option an input edits ("urls", ...); the inputs stand in this order.
std::string_view download_input_option(DownloadInput input);
std::optional<DownloadInput> download_input_of(std::string_view option_id);
bool is_multi_line(DownloadInput input);
// The placeholder in the current language; examples stay as they are.
std::string download_placeholder(DownloadInput input);

struct DownloadForm {
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  std::array<std::string, kDownloadInputCount> texts;
  std::size_t limit_rate_unit = 0;
  std::size_t quota_unit = 1;
  std::size_t max_file_size_unit = 1;
  bool no_depth_limit = false;

  std::string& text(DownloadInput input) { return texts[static_cast<std::size_t>(input)]; }
  const std::string& text(DownloadInput input) const { return texts[static_cast<std::size_t>(input)]; }
};

struct DownloadFormError {
  enum class Kind : std::uint8_t {
    NoUrl, BadUrl, NoFolder, BadLevel, NotANumber, NotAWholeNumber, BadSize, Message,
    OutOfRange,  // a number past its option's bound (mirror/option_bounds.h)
  };
  Kind kind = Kind::NoUrl;
  // The option of a number error, the address of BadUrl, the text of Message.
  std::string detail;
  friend bool operator==(const DownloadFormError&, const DownloadFormError&) = default;
  // In the current language; Message is its text unchanged.
  std::string message() const;
};

// The form showing `options`: every text set, the units chosen to fit.
DownloadForm load_options(const mirror::MirrorOptions& options);

struct ReadDownloadForm {
  mirror::MirrorOptions options;
  // The number errors in the order the fields are read.
  std::vector<DownloadFormError> errors;
};
ReadDownloadForm read_form(const DownloadForm& form);

// The options ready to start, or the one error to show.
core::Result<mirror::MirrorOptions, DownloadFormError> validated_options(const DownloadForm& form);
bool is_web_address(std::string_view text);

// Bytes of a typed number in the unit; none when it is no non-negative number.
std::optional<std::uint64_t> parse_size(std::string_view text, std::uint64_t multiplier);
struct SizeInUnit {
  std::string text;
  std::size_t unit = 0;
  friend bool operator==(const SizeInUnit&, const SizeInUnit&) = default;
};
SizeInUnit format_size_in_unit(std::uint64_t bytes, std::span<const UnitEntry> units, std::size_t default_unit);

// "~/Downloads/Quarnel"-like: the Downloads folder, else the profile, else
// the temporary folder, with "Quarnel" appended.
std::string default_download_folder();

}  // namespace quarnel::app::screens
