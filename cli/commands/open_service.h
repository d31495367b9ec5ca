// The one way a command reaches the service: opened on --data-dir, else on
// the default resolution, on the program's runtime; and the settings'
// command-line switch that every command passes first.
#pragma once

#include <memory>

#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "service/service.h"
#include "service/service_error.h"

namespace quarnel::crawler {
class Runtime;
}

namespace quarnel::cli {

// "NotFound", "InvalidInput", ... as the JSON error output names the kinds.
std::string_view service_kind_name(service::ServiceErrorKind kind);

// The service error as a command error, its kind kept.
CliError from_service_error(const service::ServiceError& error);

template <class T>
core::Result<T, CliError> from_service(service::ServiceResult<T> result) {
  if (!result) return core::fail(from_service_error(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// Fails with "cannot open the data directory" and the service's error as
// the cause.
core::Result<service::Service, CliError> open_service(const CliContext& context,
                                                      std::shared_ptr<crawler::Runtime> runtime);

// The same on the runtime the calling coroutine runs on.
core::Result<service::Service, CliError> open_service(const CliContext& context);

enum class GateOutcome { enabled, disabled, unreadable };

struct Gate {
  GateOutcome outcome = GateOutcome::enabled;
  CliError error;  // why the switch could not be read
};

// Opens the service only to read `cli.enabled`, and drops it again.
Gate check_cli_switch(const CliContext& context, std::shared_ptr<crawler::Runtime> runtime);

}  // namespace quarnel::cli
