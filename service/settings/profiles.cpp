/*
 * Turns a profile name into a crawl configuration, from compiled-in presets or from a JSON file in
 * the profiles folder. A name is first matched against the built-in ones, then checked and trimmed
 * into a file name. Saving and changing share one locked update, which validates the new
 * configuration before it becomes text; loading uses the same reader, so both accept the same
 * files. Deleting also clears the default profile in the settings when it named the deleted one.
 */
#include "service/settings/profiles.h"

#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/records/time_json.h"
#include "core/text/name_characters.h"
#include "core/text/unicode.h"
#include "service/crawls/crawl_limits.h"
#include "service/crawls/typed_start_urls.h"
#include "service/data_dir/data_files.h"
#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// Of white space only the plain space passes, so a tab or line break inside a name is refused.
// Path separators do not pass either, which keeps a name from reaching outside the profiles
// folder.
bool allowed_in_name(char32_t c) {
  if (c == ' ' || c == '_' || c == '-' || c == '.' || c == '(' || c == ')') return true;
  return core::text::is_letter_mark_or_number(c);
}

// Like the other presets, this starts from default_crawl_config(), so a field not set here follows
// any change to those defaults.
core::CrawlConfig quick_audit() {
  core::CrawlConfig c = core::default_crawl_config();
  c.max_urls = 500;
  c.max_depth = 3;
  c.store_html = true;
  c.measure_performance = false;
  c.crawl_media = false;
  return c;
}

core::CrawlConfig javascript_heavy() {
  core::CrawlConfig c = core::default_crawl_config();
  c.timeout_secs = 60;
  c.store_html = true;
  c.render = core::RenderMode::java_script;
  c.measure_performance = true;
  c.performance_profile = core::PerformanceProfile::desktop;
  return c;
}

core::CrawlConfig e_commerce() {
  core::CrawlConfig c = core::default_crawl_config();
  c.crawl_canonicals = true;
  c.crawl_hreflang = true;
  c.crawl_sitemaps = true;
  c.store_html = true;
  c.crawl_pagination = true;
  // Starts from a fresh record so that the removed parameters are the only rewriting rule set on
  // top of UrlRewrite's own defaults.
  c.url_rewrite = core::UrlRewrite{};
  c.url_rewrite.remove_parameters = {"utm_source", "utm_medium", "utm_campaign", "utm_term",
                                     "utm_content", "gclid",     "fbclid"};
  return c;
}

core::CrawlConfig large_site() {
  core::CrawlConfig c = core::default_crawl_config();
  c.max_rps = 30.0;
  c.threads = 8;
  c.crawl_images = false;
  c.crawl_css = false;
  c.crawl_js = false;
  c.crawl_sitemaps = true;
  c.measure_performance = false;
  c.crawl_media = false;
  c.store_html = false;
  return c;
}

// Gives the position in kBuiltinProfileNames, ignoring case and outer white space: " quick AUDIT "
// gives 0.
std::optional<std::size_t> builtin_index(std::string_view name) {
  const std::string wanted = core::text::to_lower(core::text::trim_white_space(name));
  for (std::size_t i = 0; i < kBuiltinProfileNames.size(); ++i) {
    if (core::text::to_lower(kBuiltinProfileNames[i]) == wanted) return i;
  }
  return std::nullopt;
}

// Builds the path from the checked, trimmed name and not from the raw one, so " Full " and "Full"
// both mean profiles/Full.json.
ServiceResult<fs::path> profile_path(const fs::path& data_dir, std::string_view name) {
  auto checked = check_profile_name(name);
  if (!checked) return core::fail(std::move(checked).error());
  return data_dir / "profiles" / (*checked + ".json");
}

std::string not_found_message(std::string_view name) {
  return "profile '" + std::string(name) + "' does not exist";
}

// A stored profile reads as every consumer of a configuration reads one:
// a value this version cannot take refuses the profile (a crawl run with
// a default in its place would not be the crawl the user saved). The keys
// this version does not know are kept for the next save.
RecordTextReader profile_reader(std::optional<core::CrawlConfig>& out) {
  // The result goes into `out`, captured by reference, so the caller's optional must outlive the
  // reader. The return value is the reason for refusing the text, or none when it was taken.
  return [&out](std::string_view text) -> std::optional<std::string> {
    auto strict = core::read_crawl_config(text);
    if (!strict) return strict.error().to_string();
    auto kept = core::json::read_json_file<core::CrawlConfig>(text);
    // The second reading is the one that carries unknown keys; the strict result stands in when
    // that reading fails.
    out = kept ? std::move(*kept) : std::move(*strict);
    return std::nullopt;
  };
}

ServiceError unreadable_profile(std::string_view reason) {
  return ServiceError::invalid_input("json: " + std::string(reason));
}

// The locked read-change-write of one profile file.
ServiceResult<core::CrawlConfig> store_profile(const fs::path& data_dir, const std::string& name,
                                               RefusedFile unreadable, const Service::ProfileChange& change) {
  // Checked before the path is built, because a file under a built-in name would not be reached by
  // load_profile, which answers with the preset first.
  if (builtin_profile(name)) {
    return core::fail(ServiceError::invalid_input(
        "'" + std::string(core::text::trim_white_space(name)) + "' is a built-in profile: save it under another name"));
  }
  auto path = profile_path(data_dir, name);
  if (!path) return core::fail(std::move(path).error());
  std::optional<core::CrawlConfig> stored;
  std::optional<core::CrawlConfig> saved;
  auto written = update_data_file(
      *path, profile_reader(stored),
      [&](const RecordFileRead& read) -> ServiceResult<std::optional<std::string>> {
        // A refused file ends the update before `change` runs, so a caller's change is not applied
        // as if the profile were new.
        if (read.refused) return core::fail(unreadable_profile(*read.refused));
        // `stored` is empty when no profile was read; the change has to decide what that means.
        auto next = change(stored);
        if (!next) return core::fail(std::move(next).error());
        // Limits and start URLs are checked before the text is made, so a configuration refused
        // here gives nothing to write.
        if (auto refused = refuse_crawl_limits(*next)) {
          return core::fail(ServiceError::invalid_input(refused->message));
        }
        if (auto refused = read_start_urls_as_typed(*next)) {
          return core::fail(ServiceError::invalid_input("profile '" + name + "': " + *refused));
        }
        // What a newer version wrote into this profile goes back with it.
        next->unknown_keys = stored ? stored->unknown_keys : core::json::Object{};
        auto text = core::json::write_json_file(*next, core::json::Form::pretty);
        if (!text) return core::fail(ServiceError::invalid_input("profile '" + name + "': " + text.error()));
        // Set just before the text is handed back; the dereference after a successful write relies
        // on it.
        saved = std::move(*next);
        return std::optional<std::string>(std::move(*text));
      },
      unreadable);
  if (!written) return core::fail(std::move(written).error());
  return std::move(*saved);
}

}  // namespace

ServiceResult<std::string> check_profile_name(std::string_view name) {
  const std::string_view trimmed = core::text::trim_white_space(name);
  auto refuse = [] { return core::fail(ServiceError::invalid_input(kProfileNameRule)); };
  // The length is counted in bytes: 41 two-byte letters make 82 and are refused. UTF-8 is checked
  // here because the loop below decodes code points. Refusing a leading dot also rules out "." and
  // "..".
  if (trimmed.empty() || trimmed.size() > 80 || trimmed.front() == '.' || !core::is_valid_utf8(trimmed)) {
    return refuse();
  }
  for (std::size_t pos = 0; pos < trimmed.size();) {
    if (!allowed_in_name(core::next_code_point(trimmed, &pos))) return refuse();
  }
  return std::string(trimmed);
}

std::optional<core::CrawlConfig> builtin_profile(std::string_view name) {
  // The case numbers follow the order of kBuiltinProfileNames, so reordering or extending that
  // array means changing this switch too. 99 matches no case and stands for "not built in".
  switch (builtin_index(name).value_or(99)) {
    case 0: return quick_audit();
    case 1: return javascript_heavy();
    case 2: return e_commerce();
    case 3: return large_site();
    default: return std::nullopt;
  }
}

std::optional<std::string_view> builtin_profile_name(std::string_view name) {
  auto i = builtin_index(name);
  if (!i) return std::nullopt;
  return kBuiltinProfileNames[*i];
}

// GuiSettings initialises its default_config from this, so a change here also changes what a
// missing settings file gives.
core::CrawlConfig desktop_default_config() {
  core::CrawlConfig c = core::default_crawl_config();
  c.store_html = true;
  return c;
}

ServiceResult<void> Service::save_profile(const std::string& name, const core::CrawlConfig& config) const {
  // Replaces whatever was stored, so the change ignores its argument; a file that does not read is
  // moved aside and does not block the save.
  auto saved = store_profile(data_dir(), name, RefusedFile::move_aside,
                             [&](const std::optional<core::CrawlConfig>&) -> ServiceResult<core::CrawlConfig> {
                               return core::clone(config);
                             });
  if (!saved) return core::fail(std::move(saved).error());
  return {};
}

ServiceResult<core::CrawlConfig> Service::change_profile(const std::string& name, const ProfileChange& change) const {
  // Unlike save_profile, this builds on the stored content, so a file that does not read stays in
  // place.
  return store_profile(data_dir(), name, RefusedFile::leave, change);
}

ServiceResult<std::vector<ProfileInfo>> Service::list_profiles() const {
  // Read once, so the whole list is marked against the same default.
  const std::optional<std::string> default_profile = settings().default_profile;
  std::error_code ec;
  fs::directory_iterator it(data_dir() / "profiles", ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  std::vector<ProfileInfo> saved;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& file = it->path();
    const std::string filename = file.filename().string();
    const auto dot = filename.rfind('.');
    // The last dot splits the name: "a.b.json" gives the profile "a.b". A file called just ".json"
    // has its dot at 0 and is skipped, as is "x.JSON", since the extension is compared exactly.
    if (dot == std::string::npos || dot == 0 || filename.substr(dot + 1) != "json") continue;
    const std::string stem = filename.substr(0, dot);
    // A file that shadows a built-in name is left out, because loading that name gives the preset.
    if (!core::is_valid_utf8(stem) || builtin_profile(stem)) continue;
    ProfileInfo info;
    info.name = stem;
    std::error_code time_error;
    const auto written = fs::last_write_time(file, time_error);
    // A file whose time cannot be read is still listed, without a time.
    if (!time_error) {
      info.modified = std::chrono::time_point_cast<std::chrono::nanoseconds>(
          std::chrono::file_clock::to_sys(written));
    }
    info.is_default = default_profile == stem;
    saved.push_back(std::move(info));
  }
  // Sorted by lower-cased name; names differing only in case keep the order the directory gave
  // them.
  std::stable_sort(saved.begin(), saved.end(), [](const ProfileInfo& a, const ProfileInfo& b) {
    return core::text::to_lower(a.name) < core::text::to_lower(b.name);
  });
  // Added after the sort, so the built-in profiles come last and in their fixed order.
  for (std::string_view name : kBuiltinProfileNames) {
    saved.push_back({std::string(name), std::nullopt, default_profile == name, true});
  }
  return saved;
}

ServiceResult<void> Service::delete_profile(const std::string& name) const {
  auto path = profile_path(data_dir(), name);
  if (builtin_profile(name)) {
    if (!path) return core::fail(std::move(path).error());
    std::error_code ec;
    // Only a file that shadows the built-in name can go.
    if (!fs::is_regular_file(*path, ec)) {
      return core::fail(ServiceError::invalid_input(
          "'" + std::string(core::text::trim_white_space(name)) + "' is a built-in profile and cannot be deleted"));
    }
  }
  if (!path) return core::fail(std::move(path).error());
  std::error_code ec;
  // remove() gives false without an error when there was no such file, which separates "not found"
  // from a system failure.
  if (!fs::remove(*path, ec)) {
    if (!ec) return core::fail(ServiceError::not_found(not_found_message(name)));
    return core::fail(ServiceError::from_io(ec));
  }
  // The default profile is compared with the name as the file has it (trimmed),
  // so deleting " Full " also clears a default "Full".
  const std::string trimmed(core::text::trim_white_space(name));
  const auto is_deleted = [&](const std::optional<std::string>& p) { return p == trimmed || p == name; };
  // Looked at first so that settings are not rewritten when another profile is the default. The
  // test is repeated inside on the record being changed, which may name a different default by
  // then.
  if (is_deleted(settings().default_profile)) {
    auto saved = modify_settings([&](Settings& s) {
      if (is_deleted(s.default_profile)) s.default_profile.reset();
    });
    // The profile file is already gone here, so this error concerns the settings alone.
    if (!saved) return core::fail(std::move(saved).error());
  }
  return {};
}

ServiceResult<core::CrawlConfig> Service::load_profile(const std::string& name) const {
  // Built-in names are answered without touching the disk, even when a file of that name exists.
  if (auto builtin = builtin_profile(name)) return std::move(*builtin);
  auto path = profile_path(data_dir(), name);
  if (!path) return core::fail(std::move(path).error());
  // A profile that does not read stays where it is, for the user to mend.
  std::optional<core::CrawlConfig> stored;
  auto read = read_data_file(*path, profile_reader(stored), LockHeld::no, RefusedFile::leave);
  if (!read) return core::fail(std::move(read).error());
  if (read->refused) return core::fail(unreadable_profile(*read->refused));
  // No refusal and nothing stored means there was no file; the reason lets callers tell this from
  // other not-found errors.
  if (!stored) {
    return core::fail(
        ServiceError::not_found(not_found_message(name)).with_reason(ServiceErrorReason::profile_missing));
  }
  return std::move(*stored);
}

}  // namespace quarnel::service

namespace quarnel::core::json {

RecordDesc<service::ProfileInfo> JsonRecord<service::ProfileInfo>::describe() {
  using P = service::ProfileInfo;
  // `modified` needs the optional wrapper around the time codec because built-in profiles have no
  // time.
  return {"ProfileInfo",
          {field<&P::name>("name"), field<&P::modified, OptionalCodec<UtcTimeCodec>>("modified"),
           field<&P::is_default>("is_default"), field<&P::builtin>("builtin")}};
}

}  // namespace quarnel::core::json
