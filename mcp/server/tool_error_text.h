// The text an assistant reads when a service operation behind a tool (or a
// resource read) fails: the kind word, the message ending in exactly one full
// stop and, for the kinds an assistant can act on, a hint naming the tools
// that lead out of the situation.
#pragma once

#include <string>

#include "service/service_error.h"

namespace quarnel::mcp {

std::string tool_error_text(service::ServiceError error);

// The same text under the names the tool handlers and the resource use.
inline std::string error_text(service::ServiceError error) { return tool_error_text(std::move(error)); }
inline std::string service_error_text(service::ServiceError error) {
  return tool_error_text(std::move(error));
}

// The failure of a tool whose handler is not built yet.
std::string tool_not_available_text(std::string_view tool);

}  // namespace quarnel::mcp
