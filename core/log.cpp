#include "core/log.h"

#include <spdlog/spdlog.h>

namespace quarnel::core {

std::shared_ptr<spdlog::logger> module_log(std::string_view module) {
  const std::string name(module);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = spdlog::default_logger()->clone(name);
  // Registered, it takes the level the filter gave its name, else the
  // default level, and the default format; another thread that made it
  // first wins.
  try {
    spdlog::initialize_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(name)) return existing;
  }
  return logger;
}

}  // namespace quarnel::core
