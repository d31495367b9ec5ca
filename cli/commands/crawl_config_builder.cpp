/*
 * Turns the crawl command's arguments into one crawl configuration, or into the first error met. A
 * base comes first, from a file, a profile or the defaults, and a failure there ends the work
 * before the options are applied. The options are then written over the base, and start URLs and
 * limits are checked on the result, so a bad value from the file is refused as well as a typed
 * one. The configuration is handed along by value, so a failure part way leaves nothing half
 * written.
 */
#include "cli/commands/crawl_config_builder.h"

#include <re2/re2.h>

#include <cerrno>
#include <cstdio>

#include "cli/commands/open_service.h"
#include "core/config/page_read_limit.h"
#include "core/url_utils/url_utils.h"
#include "service/crawls/crawl_limits.h"
#include "service/crawls/typed_start_urls.h"

namespace quarnel::cli {
namespace {

// Compiles each pattern only to learn whether RE2 accepts it, then drops the result. An empty list
// passes.
core::Result<void, CliError> check_patterns(const std::vector<std::string>& patterns) {
  re2::RE2::Options options;
  // RE2 logs a bad pattern to stderr by default; the error is returned here, so the log would
  // repeat it.
  options.set_log_errors(false);
  for (const std::string& pattern : patterns) {
    const re2::RE2 compiled(pattern, options);
    if (!compiled.ok()) {
      return core::fail(CliError::plain("invalid regex '" + pattern + "': " + compiled.error()));
    }
  }
  return {};
}

}  // namespace

ConfigResult parse_crawl_config(std::string_view text) {
  auto config = core::read_crawl_config(text);
  if (!config) return core::fail(CliError::plain(config.error().to_string()));
  return std::move(*config);
}

ConfigResult load_config_file(const std::filesystem::path& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // errno is taken at once, since later library calls may overwrite it.
  int error = file ? 0 : errno;
  if (file) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread returns 0 at the end of the file and on failure alike, and only ferror tells them
    // apart. A directory, for one, can open and then fail on the read. The cause is saved before
    // fclose can change errno, with EIO if none was set.
    if (std::ferror(file)) error = errno ? errno : EIO;
    std::fclose(file);
  }
  if (error) return core::fail(CliError::io("cannot read " + path.string(), error));
  auto config = parse_crawl_config(text);
  if (!config) {
    return core::fail(std::move(config).error().context(path.string() +
                                                        " is not a valid crawl configuration"));
  }
  // Kept as given (a profile, a schedule), read within the one bound.
  if (auto note = core::page_read_limit_note(*config)) std::fprintf(stderr, "note: %s\n", note->c_str());
  return config;
}

ConfigResult apply_crawl_options(core::CrawlConfig config, const CrawlArgs& args) {
  if (!args.urls.empty()) {
    // Typed start URLs are read, and refused, as every front end reads
    // them: "http:shop.test/" is refused here as it is over MCP, not left
    // for the URL parser to take.
    config.start_urls.clear();
    // Typed URLs replace the base's list instead of adding to it.
    for (const std::string& url : args.urls) {
      auto typed = core::url_utils::start_url_as_typed(url);
      if (!typed) return core::fail(from_service_error(service::ServiceError::invalid_input(std::move(typed).error())));
      config.start_urls.push_back(std::move(*typed));
    }
  } else if (auto refused = service::read_start_urls_as_typed(config)) {
    // A configuration's start URLs are read by the same rule.
    return core::fail(from_service_error(service::ServiceError::invalid_input(std::move(*refused))));
  }
  if (args.mode) {
    config.mode = *args.mode == CrawlModeArg::list ? core::CrawlMode::list : core::CrawlMode::site;
  }
  // These test whether the option was given, not its value, so --max-urls 0 is written and then
  // refused below instead of passing for an absent option.
  if (args.max_urls) config.max_urls = *args.max_urls;
  if (args.max_depth) config.max_depth = *args.max_depth;
  if (args.threads) config.threads = *args.threads;
  // The service's own check, named after the option that set the value.
  if (auto refused = service::refuse_crawl_limits(config)) {
    using Field = service::CrawlLimitRefusal::Field;
    // The message begins with the field's name, so "threads must be at least 1" becomes "--threads
    // must be at least 1". Without the option the value came from the base, and the plain field
    // name stays.
    if (refused->field == Field::threads && args.threads) return core::fail(CliError::plain("--" + refused->message));
    constexpr std::string_view kMaxUrls = "max_urls";
    // Here the name is spelled differently, so the 8 characters of "max_urls" are cut and
    // "--max-urls" put in their place. The starts_with test keeps the cut from eating into a
    // message worded otherwise.
    if (refused->field == Field::max_urls && args.max_urls && refused->message.starts_with(kMaxUrls)) {
      return core::fail(CliError::plain("--max-urls" + refused->message.substr(kMaxUrls.size())));
    }
    return core::fail(CliError::plain(refused->message));
  }
  if (args.render) {
    config.render = *args.render == RenderArg::js ? core::RenderMode::java_script
                                                   : core::RenderMode::text_only;
  }
  // A one-way switch, as is accessibility below: without the flag the base's value stands.
  if (args.no_performance) config.measure_performance = false;
  if (args.performance_profile) {
    config.performance_profile = *args.performance_profile == PerformanceProfileArg::mobile
                                     ? core::PerformanceProfile::mobile
                                     : core::PerformanceProfile::desktop;
  }
  if (args.accessibility) config.accessibility_checks = true;
  if (args.robots) {
    // With no default case, a new RobotsArg value would leave the base's mode in place until it
    // gets a case here.
    switch (*args.robots) {
      case RobotsArg::respect: config.robots = core::RobotsMode::respect; break;
      case RobotsArg::ignore: config.robots = core::RobotsMode::ignore; break;
      case RobotsArg::ignore_report: config.robots = core::RobotsMode::ignore_but_report; break;
    }
  }
  // Every --include pattern, then every --exclude one; the first that does
  // not compile is the error.
  if (auto checked = check_patterns(args.include); !checked) return core::fail(std::move(checked).error());
  if (auto checked = check_patterns(args.exclude); !checked) return core::fail(std::move(checked).error());
  // A given list replaces the base's whole list; an empty one means the option was absent and
  // keeps it.
  if (!args.include.empty()) config.include = args.include;
  if (!args.exclude.empty()) config.exclude = args.exclude;
  if (args.user_agent) config.user_agent = *args.user_agent;
  return config;
}

ConfigResult build_crawl_config(const CrawlArgs& args, const ProfileLoader& load_profile) {
  // Only the chosen branch runs, so load_profile is called just when a profile is named and no
  // file is.
  ConfigResult base = args.config ? load_config_file(*args.config)
                      : args.profile ? load_profile(*args.profile)
                                     : ConfigResult(core::default_crawl_config());
  if (!base) return base;
  return apply_crawl_options(std::move(*base), args);
}

}  // namespace quarnel::cli
