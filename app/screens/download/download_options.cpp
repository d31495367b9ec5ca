/*
 * Keeps the fixed table of the form's options and answers lookups on it by id and by group. Each
 * entry's position sets its place on the screen, its group number indexes kGroups, and its kind
 * decides which control the row builder makes. No display text is stored: label, hint, tip, group
 * title and summary are built as translation keys from the ids, so a renamed id also needs renamed
 * keys.
 */
#include "app/screens/download/download_options.h"

#include "app/i18n/translate.h"

namespace quarnel::app::screens {
namespace {

using K = DownloadOptionKind;

// Rows appear within their group in the order given here. The size 60 must match the entries: an
// extra one does not compile, a missing one leaves a blank record at the end. Only fields marked
// inverted_toggle are shown negated; no_parent, no_proxy, no_clobber and no_check_certificate show
// their stored value as it is.
constexpr std::array<DownloadOption, 60> kOptions = {{
    {"urls", kNoGroup, K::lines},
    {"directory_prefix", kNoGroup, K::folder},
    {"recursive", 0, K::toggle},
    {"level", 0, K::whole},
    {"mirror", 0, K::toggle},
    {"page_requisites", 0, K::toggle},
    {"use_sitemaps", 0, K::toggle},
    {"follow_tags", 0, K::list},
    {"ignore_tags", 0, K::list},
    {"relative_only", 0, K::toggle},
    {"no_parent", 1, K::toggle},
    {"span_hosts", 1, K::toggle},
    {"domains", 1, K::list},
    {"exclude_domains", 1, K::list},
    {"include_directories", 1, K::list},
    {"exclude_directories", 1, K::list},
    {"accept", 1, K::list},
    {"reject", 1, K::list},
    {"accept_regex", 1, K::text},
    {"reject_regex", 1, K::text},
    {"ignore_case", 1, K::toggle},
    {"max_file_size", 1, K::size},
    {"convert_links", 2, K::toggle},
    {"backup_converted", 2, K::toggle},
    {"adjust_extension", 2, K::toggle},
    {"restrict_file_names", 2, K::choice},
    {"no_host_directories", 2, K::inverted_toggle},
    {"no_directories", 2, K::inverted_toggle},
    {"cut_dirs", 2, K::whole},
    {"default_page", 2, K::text},
    {"max_name_length", 2, K::whole},
    {"save_headers", 2, K::toggle},
    {"content_on_error", 2, K::toggle},
    {"wait", 3, K::decimal},
    {"random_wait", 3, K::toggle},
    {"waitretry", 3, K::decimal},
    {"limit_rate", 3, K::rate},
    {"concurrency", 3, K::whole},
    {"tries", 3, K::whole},
    {"timeout", 3, K::decimal},
    {"robots", 3, K::toggle},
    {"follow_redirects", 3, K::toggle},
    {"max_redirects", 3, K::whole},
    {"user_agent", 4, K::text},
    {"headers", 4, K::lines},
    {"referer", 4, K::text},
    {"load_cookies", 4, K::file},
    {"no_cookies", 4, K::inverted_toggle},
    {"http_user", 4, K::text},
    {"http_password", 4, K::password},
    {"proxy", 4, K::text},
    {"no_proxy", 4, K::toggle},
    {"no_check_certificate", 4, K::toggle},
    {"timestamping", 5, K::toggle},
    {"use_server_timestamps", 5, K::toggle},
    {"continue_download", 5, K::toggle},
    {"no_clobber", 5, K::toggle},
    {"quota", 5, K::size},
    {"ignore_state", 5, K::toggle},
    {"use_renderer", 6, K::toggle},
}};

// Indexed by DownloadOption::group, so group 3 is "gentle"; reordering these names without
// renumbering kOptions would put options under the wrong title.
constexpr std::array<std::string_view, kDownloadGroupCount> kGroups = {"what",     "where",    "saving",   "gentle",
                                                                      "identity", "updating", "rendering"};

// For id "wait" and part "tip" the key is "download.opt.wait.tip".
std::string text_of(std::string_view id, std::string_view part) {
  return translate("download.opt." + std::string(id) + "." + std::string(part)).str();
}

}  // namespace

// Upper-cases ASCII letters only and keeps underscores, independent of the locale: "max_file_size"
// becomes "MAX_FILE_SIZE".
std::string DownloadOption::element_id() const {
  std::string out(id);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string DownloadOption::label() const { return text_of(id, "label"); }
std::string DownloadOption::hint() const { return text_of(id, "hint"); }
std::string DownloadOption::tip() const { return text_of(id, "tip"); }

std::span<const DownloadOption> download_options() { return kOptions; }

// Linear search; the result points into the static table, so it stays valid for the whole run. An
// unknown id gives null.
const DownloadOption* find_download_option(std::string_view id) {
  for (const DownloadOption& option : kOptions) {
    if (option.id == id) return &option;
  }
  return nullptr;
}

// at() throws for a group of 7 or more, which includes kNoGroup.
std::string_view download_group_id(std::size_t group) { return kGroups.at(group); }

std::string download_group_title(std::size_t group) {
  return translate("download.group." + std::string(kGroups.at(group)) + ".title").str();
}

std::string download_group_summary(std::size_t group) {
  return translate("download.group." + std::string(kGroups.at(group)) + ".summary").str();
}

}  // namespace quarnel::app::screens
