// Who the server says it is: the answer to `initialize` (and, from
// 2026-07-28 on, to `server/discover`). The record is the same for both
// programs and both transports, and the instructions are the one place that
// explains to an assistant how the tools fit together, so their wording is
// part of the product.
#pragma once

#include <string>
#include <string_view>

#include "core/json/value.h"
#include "mcp/server/protocol_revision.h"

namespace quarnel::mcp {

inline constexpr std::string_view kServerName = "quarnel";
extern const std::string_view kServerInstructions;

struct ServerInfo {
  Revision protocol_revision = kLatestRevision;
  // Keys in this order: prompts {}, resources {listChanged: true}, tools {}.
  core::json::Value capabilities;
  std::string name;
  std::string version;
  std::string instructions;
};

ServerInfo quarnel_server_info();

// The `initialize` result under `revision`: protocolVersion, capabilities,
// serverInfo {name, version}, instructions.
core::json::Value initialize_result(const ServerInfo& info, Revision revision);

// From 2026-07-28 on. The `_meta` keys a result and a request carry.
inline constexpr std::string_view kServerInfoMetaKey = "io.modelcontextprotocol/serverInfo";
inline constexpr std::string_view kClientCapabilitiesMetaKey = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kSubscriptionIdMetaKey = "io.modelcontextprotocol/subscriptionId";

// Every revision served, oldest first.
core::json::Value supported_versions();

// The `server/discover` result: supportedVersions, capabilities,
// instructions, the identity in `_meta`.
core::json::Value discover_result(const ServerInfo& info);

// A result as a 2026-07-28 client requires it: `resultType` "complete", the
// cache fields of the listing and reading methods (never cached: 0 ms,
// private), the identity in `_meta`. Results of older revisions pass as they
// are; a result that is not an object is left alone.
core::json::Value revision_result(const ServerInfo& info, Revision revision, std::string_view method,
                                  core::json::Value result);

}  // namespace quarnel::mcp
