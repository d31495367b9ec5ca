/*
 * Turns a set of download options into a list of translated sentences, in a fixed order:
 * addresses, reach, filters, target folder, pacing, then the remaining switches. The overload for
 * a read form decides first whether the options can be described at all, and hands over to the
 * options overload when they can. Sentences come from translation keys with named arguments, and
 * byte amounts pass through the size formatter before they are inserted. Nothing is kept between
 * calls, so the list is rebuilt from its input each time.
 */
#include "app/screens/download/download_glance.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/i18n/translate.h"
#include "app/screens/number_text.h"
#include "app/screens/split_strings.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {
namespace {

// The span borrows the caller's braced list, whose storage ends with the calling expression, so it
// must not be kept beyond this call.
std::string text(std::string_view key, std::initializer_list<TextArg> args = {}) {
  return translate(key, std::nullopt, std::span<const TextArg>(args.begin(), args.size())).str();
}

std::string plural(std::string_view key, std::uint64_t n, std::initializer_list<TextArg> args = {}) {
  return translate_plural(key, n, std::span<const TextArg>(args.begin(), args.size())).str();
}


// The round trip through QString replaces ill-formed UTF-8 with U+FFFD, so a folder name with odd
// bytes still yields valid UTF-8 for the sentence.
std::string folder_text(const std::filesystem::path& path) {
  const std::string bytes = path.string();
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace

// The unit is chosen from the exact byte count before rounding, so 1048575 bytes reads "1024 KB",
// not "1 MB". 1075 bytes is about 1.0498 KB, within 0.05 of 1, and gives "1 KB"; 1076 is about
// 1.0508 and keeps one decimal.
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return plural("download.size.bytes", bytes);
  const char* unit = "KB";
  double divisor = 1024.0;
  if (bytes >= 1073741824ull) {
    unit = "GB";
    divisor = 1073741824.0;
  } else if (bytes >= 1048576ull) {
    unit = "MB";
    divisor = 1048576.0;
  }
  const double v = static_cast<double>(bytes) / divisor;
  const double r = std::round(v);
  return (std::fabs(v - r) < 0.05 ? ui::format_decimal_places(r, 0) : ui::format_decimal_places(v, 1)) + " " + unit;
}

std::vector<std::string> glance_sentences(const mirror::MirrorOptions& o) {
  std::vector<std::string> out;
  std::vector<std::string> urls;
  // Blank entries are dropped before counting, but the kept ones are stored untrimmed. With none
  // left, the single no-address sentence replaces the whole list.
  for (const std::string& url : o.urls) {
    if (!trim_text(url).empty()) urls.push_back(url);
  }
  if (urls.empty()) return {text("download.glance.no_url")};
  if (urls.size() == 1) out.push_back(text("download.glance.start", {arg("url", urls[0])}));
  else out.push_back(plural("download.glance.start_more", urls.size() - 1, {arg("first", urls[0])}));

  const bool following = o.recursive || o.mirror;
  if (following) {
    // An empty depth means unlimited. A set level wins even with mirror on: 3 stays 3, and 0
    // becomes unlimited without reaching the fallback. With no level, mirror is unlimited and
    // plain recursion gets 5.
    std::optional<std::uint32_t> depth;
    if (o.level) depth = *o.level == 0 ? std::nullopt : o.level;
    else if (!o.mirror) depth = 5;
    if (depth) out.push_back(plural("download.glance.follow_depth", *depth));
    else out.push_back(text("download.glance.follow_unlimited"));
    if (o.page_requisites) out.push_back(text("download.glance.requisites"));
  } else if (!o.page_requisites) {
    out.push_back(text("download.glance.only_address"));
  } else {
    out.push_back(text("download.glance.page_plus"));
  }
  // The site limit is told only when more than the given addresses is fetched. A domain list
  // without span_hosts is not mentioned here, and the parent-folder rule needs link following, not
  // just page requisites.
  if (following || o.page_requisites) {
    if (o.span_hosts && !o.domains.empty()) {
      out.push_back(text("download.glance.other_sites_list", {arg("sites", join_strings(o.domains, ", "))}));
    } else if (o.span_hosts) {
      out.push_back(text("download.glance.other_sites_any"));
    } else {
      out.push_back(text("download.glance.same_site"));
    }
    if (following && o.no_parent) out.push_back(text("download.glance.no_parent"));
  }
  if (!o.exclude_domains.empty()) {
    out.push_back(text("download.glance.except_sites", {arg("sites", join_strings(o.exclude_domains, ", "))}));
  }
  if (!o.include_directories.empty()) {
    out.push_back(text("download.glance.only_folders", {arg("folders", join_strings(o.include_directories, ", "))}));
  }
  if (!o.exclude_directories.empty()) {
    out.push_back(text("download.glance.skip_folders", {arg("folders", join_strings(o.exclude_directories, ", "))}));
  }
  if (!o.accept.empty()) out.push_back(text("download.glance.only_kinds", {arg("kinds", join_strings(o.accept, ", "))}));
  if (!o.reject.empty()) out.push_back(text("download.glance.skip_kinds", {arg("kinds", join_strings(o.reject, ", "))}));
  if (o.accept_regex || o.reject_regex) out.push_back(text("download.glance.patterns"));
  if (o.max_file_size > 0) out.push_back(text("download.glance.big_files", {arg("size", size_text(o.max_file_size))}));
  out.push_back(text("download.glance.save_to", {arg("folder", folder_text(o.directory_prefix))}));
  if (o.convert_links) out.push_back(text("download.glance.offline"));
  if (o.no_directories) out.push_back(text("download.glance.flat"));
  if (o.use_renderer) out.push_back(text("download.glance.rendered"));
  // random_wait only changes the wording of a positive pause; with a wait of 0 it is not
  // mentioned.
  if (o.wait > 0) {
    // Exactly the pause set: a short one rounded would read as none.
    const std::string seconds = ui::format_shortest_decimal(o.wait);
    out.push_back(text(o.random_wait ? "download.glance.pause_random" : "download.glance.pause",
                       {arg("seconds", seconds)}));
  } else {
    out.push_back(text("download.glance.no_pause"));
  }
  if (o.concurrency > 1) out.push_back(plural("download.glance.parallel", o.concurrency));
  if (o.limit_rate > 0) out.push_back(text("download.glance.speed", {arg("rate", size_text(o.limit_rate))}));
  out.push_back(text(o.robots ? "download.glance.robots_on" : "download.glance.robots_off"));
  // Mirror mode brings this sentence even when timestamping itself is off.
  if (o.timestamping || o.mirror) out.push_back(text("download.glance.newer_only"));
  if (o.continue_download) out.push_back(text("download.glance.resume"));
  if (o.no_clobber) out.push_back(text("download.glance.no_overwrite"));
  if (o.ignore_state) out.push_back(text("download.glance.fresh"));
  if (o.quota > 0) out.push_back(text("download.glance.quota", {arg("size", size_text(o.quota))}));
  if (o.http_user && !o.http_user->empty()) out.push_back(text("download.glance.login", {arg("user", *o.http_user)}));
  if (o.load_cookies) out.push_back(text("download.glance.cookies_file"));
  if (o.no_cookies) out.push_back(text("download.glance.no_cookies"));
  if (o.proxy) out.push_back(text("download.glance.proxy"));
  if (o.no_check_certificate) out.push_back(text("download.glance.ignore_cert"));
  // An agent equal to the default is left out, so only a changed identity is listed.
  if (!o.user_agent.empty() && o.user_agent != mirror::MirrorOptions::defaults().user_agent) {
    out.push_back(text("download.glance.identity", {arg("agent", o.user_agent)}));
  }
  return out;
}

// Uses the same blank test as the options overload, so a form with errors but no address still
// ends in the no-address sentence. Otherwise, messages A and B become one sentence holding "A; B".
std::vector<std::string> glance_sentences(const ReadDownloadForm& read) {
  // A form without an address says that alone, as its start does.
  const bool addressed = std::any_of(read.options.urls.begin(), read.options.urls.end(),
                                     [](const std::string& url) { return !trim_text(url).empty(); });
  if (read.errors.empty() || !addressed) return glance_sentences(read.options);
  std::string errors;
  for (const DownloadFormError& error : read.errors) {
    if (!errors.empty()) errors += "; ";
    errors += error.message();
  }
  return {text("download.glance.not_startable", {arg("error", errors)})};
}

}  // namespace quarnel::app::screens
