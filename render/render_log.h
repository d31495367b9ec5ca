// Log lines of the render layer: a message under a module target with named
// fields, written through the program's default logger as
// "[target] message key=value key=value".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace quarnel::render {

inline constexpr std::string_view kRendererTarget = "quarnel_render::renderer";
inline constexpr std::string_view kRenderTarget = "quarnel_render";

struct LogField {
  std::string_view key;
  std::string value;
};

void log_event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
               std::initializer_list<LogField> fields = {});

}  // namespace quarnel::render
