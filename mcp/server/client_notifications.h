// What the server does with a client's notifications, the same in both
// programs and over every transport. Only the initialised notification, the
// end of the handshake, does anything: it starts the session's task that
// forwards service events to that client. Cancellation keeps the framework's
// own handling, progress and roots changes are taken note of, custom
// notifications are dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "mcp/server/json_rpc.h"
#include "mcp/server/session_handler.h"
#include "service/service.h"

namespace quarnel::mcp {

enum class ClientNotification : std::uint8_t { cancelled, progress, initialized, roots_list_changed, custom };

ClientNotification classify_notification(std::string_view method);

// Starts the session's forwarding task, detached on the service's runtime,
// for its first initialised notification; `forwarding` marks that it runs,
// so a repeated initialised notification starts no second one. True when a
// task was started.
bool handle_notification(const Message& notification, const CallContext& context, const service::Service& service,
                         std::atomic<bool>& forwarding, std::shared_ptr<CancelSignal> session_end);

}  // namespace quarnel::mcp
