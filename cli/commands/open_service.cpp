#include "cli/commands/open_service.h"

#include "crawler/runtime.h"
#include "service/data_dir/data_dir.h"
#include "service/settings/settings_file.h"
#include "service/browser/render_browser_support.h"

namespace quarnel::cli {

std::string_view service_kind_name(service::ServiceErrorKind kind) {
  using K = service::ServiceErrorKind;
  switch (kind) {
    case K::NotFound: return "NotFound";
    case K::InvalidInput: return "InvalidInput";
    case K::Conflict: return "Conflict";
    case K::Io: return "Io";
    case K::Storage: return "Storage";
    case K::Network: return "Network";
    case K::Config: return "Config";
    case K::Render: return "Render";
    case K::Plugin: return "Plugin";
    case K::Internal: return "Internal";
  }
  return "Internal";
}

CliError from_service_error(const service::ServiceError& error) {
  CliError e = CliError::plain(error.message);
  e.kind = std::string(service_kind_name(error.kind));
  return e;
}

core::Result<service::Service, CliError> open_service(const CliContext& context,
                                                      std::shared_ptr<crawler::Runtime> runtime) {
  auto fail = [](const service::ServiceError& error) {
    return core::fail(from_service_error(error).context("cannot open the data directory"));
  };
  service::ServiceOptions options;
  if (context.data_dir) {
    options.data_dir = *context.data_dir;
  } else {
    auto resolved = service::resolve_data_dir();
    if (!resolved) return fail(resolved.error());
    options.data_dir = std::move(*resolved);
  }
  options.blocking_threads = 30;
  options.runtime = std::move(runtime);
  options.browser = service::make_render_browser_support;
  auto opened = service::Service::open(std::move(options), std::make_shared<service::SystemClock>());
  if (!opened) return fail(opened.error());
  return std::move(*opened);
}

core::Result<service::Service, CliError> open_service(const CliContext& context) {
  return open_service(context, crawler::Runtime::current());
}

Gate check_cli_switch(const CliContext& context, std::shared_ptr<crawler::Runtime> runtime) {
  Gate gate;
  auto opened = open_service(context, std::move(runtime));
  if (!opened) {
    gate.outcome = GateOutcome::unreadable;
    gate.error = std::move(opened).error();
    return gate;
  }
  gate.outcome = opened->settings().cli.enabled ? GateOutcome::enabled : GateOutcome::disabled;
  // The switch read off only because the file could not be read at all.
  if (gate.outcome == GateOutcome::disabled) {
    if (auto problem = service::settings_file_problem(opened->data_dir())) {
      gate.outcome = GateOutcome::unreadable;
      gate.error = CliError::plain(*problem);
    }
  }
  return gate;
}

}  // namespace quarnel::cli
