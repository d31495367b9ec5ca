/*
 * Formats an event as "[target] message key=value" on one line and hands it to spdlog's default
 * logger.
 */
#include "render/render_log.h"

#include <spdlog/spdlog.h>

namespace quarnel::render {

void log_event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
               std::initializer_list<LogField> fields) {
  // Checked first so that a disabled level costs no string building.
  if (!spdlog::default_logger_raw()->should_log(level)) return;
  std::string line;
  line.reserve(target.size() + message.size() + 32);
  line += '[';
  line += target;
  line += "] ";
  line += message;
  for (const LogField& field : fields) {
    line += ' ';
    line += field.key;
    line += '=';
    line += field.value;
  }
  // Passed as an argument, so braces in the line are not read as format fields.
  spdlog::default_logger_raw()->log(level, "{}", line);
}

}  // namespace quarnel::render
