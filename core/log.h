// The program's log: one logger per module, named by its path
// ("quarnel::fetch"), so that a log filter can speak of one module
// ("SPDLOG_LEVEL=quarnel::fetch=debug"). Each writes through the sinks, the
// format and the level the front end installed as the default log.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace quarnel::core {

// The module's logger, made at its first use from the default log.
std::shared_ptr<spdlog::logger> module_log(std::string_view module);

}  // namespace quarnel::core
