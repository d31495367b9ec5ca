#include "mcp/server/tool_error_text.h"

#include <string_view>

namespace quarnel::mcp {
namespace {

using service::ServiceErrorKind;

std::string_view hint_of(ServiceErrorKind kind) {
  switch (kind) {
    case ServiceErrorKind::NotFound:
      return " Hint: crawl ids come from start_crawl/list_crawls (a saved crawl must be loaded with "
             "open_crawl first); mirror job ids come from mirror_site/list_mirrors.";
    case ServiceErrorKind::Conflict:
      return " Hint: check the current state with crawl_status or mirror_status and retry.";
    case ServiceErrorKind::Render:
      return " Hint: JavaScript rendering needs Chromium; call chromium_status.";
    default:
      return "";
  }
}

}  // namespace

std::string tool_error_text(service::ServiceError error) {
  std::string message = std::move(error.message);
  // A full stop is one byte that never occurs inside a multi-byte UTF-8
  // character, so dropping bytes from the end drops whole characters.
  while (!message.empty() && message.back() == '.') message.pop_back();
  std::string text(service::kind_words(error.kind));
  text += ": ";
  text += message;
  text += '.';
  text += hint_of(error.kind);
  return text;
}

std::string tool_not_available_text(std::string_view tool) {
  return "the `" + std::string(tool) + "` tool is not available yet in this build of quarnel";
}

}  // namespace quarnel::mcp
