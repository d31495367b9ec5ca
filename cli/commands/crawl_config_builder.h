// The crawl command's options as a crawl configuration: a base (the file of
// --config, else the profile of --profile, else the defaults) with each
// option that was given written over its field. Nothing else is touched.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "cli/commands/cli_error.h"
#include "core/config/crawl_config.h"

namespace quarnel::cli {

using ConfigResult = core::Result<core::CrawlConfig, CliError>;
// The saved profile of a name, as the service loads it.
using ProfileLoader = std::function<ConfigResult(const std::string& name)>;

// A CrawlConfig in its JSON form (an object by member name or an array in
// member order); only whitespace may surround it.
ConfigResult parse_crawl_config(std::string_view text);

// "cannot read {path}: cause" or "{path} is not a valid crawl configuration: cause".
ConfigResult load_config_file(const std::filesystem::path& path);

// The options given in `args` written over `base`, in the options' order;
// fails for --threads 0 and for a pattern that does not compile.
ConfigResult apply_crawl_options(core::CrawlConfig base, const CrawlArgs& args);

// The base, then the options. --config wins over --profile, which is then
// never looked up.
ConfigResult build_crawl_config(const CrawlArgs& args, const ProfileLoader& load_profile);

}  // namespace quarnel::cli
