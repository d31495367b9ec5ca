#include "mcp/server/tool_error_text.h"

#include <gtest/gtest.h>

namespace quarnel::mcp {
namespace {

using service::ServiceError;
using service::ServiceErrorKind;

constexpr std::string_view kNotFoundHint =
    " Hint: crawl ids come from start_crawl/list_crawls (a saved crawl must be loaded with open_crawl first); "
    "mirror job ids come from mirror_site/list_mirrors.";

TEST(ToolErrorText, TrailingFullStopsGoAndOneComesBack) {
  struct Case {
    ServiceErrorKind kind;
    std::string message;
    std::string expected;
  };
  const Case cases[] = {
      {ServiceErrorKind::InvalidInput, "bad value...", "invalid input: bad value."},
      {ServiceErrorKind::InvalidInput, "bad value", "invalid input: bad value."},
      {ServiceErrorKind::Io, "", "I/O error: ."},
      {ServiceErrorKind::Io, "...", "I/O error: ."},
      {ServiceErrorKind::Storage, "really?", "storage error: really?."},
      {ServiceErrorKind::Network, "gone!", "network error: gone!."},
      // Only full stops at the very end are dropped.
      {ServiceErrorKind::Config, "ends. ", "configuration error: ends. ."},
      {ServiceErrorKind::Plugin, "caf\xc3\xa9", "plugin error: caf\xc3\xa9."},
      {ServiceErrorKind::Internal, "boom.", "internal error: boom."},
      {ServiceErrorKind::Conflict, "busy.",
       "conflict: busy. Hint: check the current state with crawl_status or mirror_status and retry."},
      {ServiceErrorKind::Render, "no browser",
       "rendering error: no browser. Hint: JavaScript rendering needs Chromium; call chromium_status."},
      // Whatever was not found, the hint names crawl and mirror ids.
      {ServiceErrorKind::NotFound, "no such card", "not found: no such card." + std::string(kNotFoundHint)},
      {ServiceErrorKind::NotFound, "..", "not found: ." + std::string(kNotFoundHint)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool_error_text(ServiceError{c.kind, c.message}), c.expected) << c.message;
  }
  EXPECT_EQ(error_text(ServiceError::io("x")), service_error_text(ServiceError::io("x")));
}

}  // namespace
}  // namespace quarnel::mcp
