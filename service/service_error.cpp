/*
 * Builds the service's error values and turns a kind into text. The one-argument factories set
 * only kind and message, leaving reason, path and the other details at their defaults. The richer
 * factories start from a plain error and then fill in those details. Equality looks at kind and
 * message alone, so details added afterwards don't affect whether two errors compare equal.
 */
#include "service/service_error.h"

#include <utility>

#include "core/async/blocking_pool.h"

namespace quarnel::service {

std::string_view kind_words(ServiceErrorKind kind) {
  switch (kind) {
    case ServiceErrorKind::NotFound: return "not found";
    case ServiceErrorKind::InvalidInput: return "invalid input";
    case ServiceErrorKind::Conflict: return "conflict";
    case ServiceErrorKind::Io: return "I/O error";
    case ServiceErrorKind::Storage: return "storage error";
    case ServiceErrorKind::Network: return "network error";
    case ServiceErrorKind::Config: return "configuration error";
    case ServiceErrorKind::Render: return "rendering error";
    case ServiceErrorKind::Plugin: return "plugin error";
    case ServiceErrorKind::Internal: return "internal error";
  }
  // The switch has no default, so a compiler can warn when a new kind lacks a case. A number
  // outside the enumerators, such as 10 cast to the enum, lands here and reads as internal.
  return "internal error";
}

std::string_view kind_name(ServiceErrorKind kind) {
  switch (kind) {
    case ServiceErrorKind::NotFound: return "NotFound";
    case ServiceErrorKind::InvalidInput: return "InvalidInput";
    case ServiceErrorKind::Conflict: return "Conflict";
    case ServiceErrorKind::Io: return "Io";
    case ServiceErrorKind::Storage: return "Storage";
    case ServiceErrorKind::Network: return "Network";
    case ServiceErrorKind::Config: return "Config";
    case ServiceErrorKind::Render: return "Render";
    case ServiceErrorKind::Plugin: return "Plugin";
    case ServiceErrorKind::Internal: return "Internal";
  }
  return "Internal";
}

ServiceError ServiceError::not_found(std::string m) { return {ServiceErrorKind::NotFound, std::move(m)}; }
ServiceError ServiceError::invalid_input(std::string m) {
  return {ServiceErrorKind::InvalidInput, std::move(m)};
}
ServiceError ServiceError::conflict(std::string m) { return {ServiceErrorKind::Conflict, std::move(m)}; }
ServiceError ServiceError::io(std::string m) { return {ServiceErrorKind::Io, std::move(m)}; }
ServiceError ServiceError::storage(std::string m) { return {ServiceErrorKind::Storage, std::move(m)}; }
ServiceError ServiceError::network(std::string m) { return {ServiceErrorKind::Network, std::move(m)}; }
ServiceError ServiceError::config(std::string m) { return {ServiceErrorKind::Config, std::move(m)}; }
ServiceError ServiceError::render(std::string m) { return {ServiceErrorKind::Render, std::move(m)}; }
ServiceError ServiceError::plugin(std::string m) { return {ServiceErrorKind::Plugin, std::move(m)}; }
ServiceError ServiceError::internal(std::string m) { return {ServiceErrorKind::Internal, std::move(m)}; }

ServiceError ServiceError::from_io(const std::error_code& code) {
  // Comparing with std::errc matches by meaning rather than raw number, so the platform's own
  // codes for a missing file count too. The code is not tested for being set: a zero code would
  // still yield an Io error, so call this only after a failure.
  const bool missing = code == std::errc::no_such_file_or_directory;
  ServiceError error{missing ? ServiceErrorKind::NotFound : ServiceErrorKind::Io, code.message()};
  error.system_error = code;
  return error;
}

ServiceError ServiceError::from_io(const std::error_code& code, const std::filesystem::path& path) {
  ServiceError error = from_io(code);
  // The path goes only into its field. Front ends that show just the message won't display it.
  error.path = path;
  return error;
}

ServiceError ServiceError::folder_in_use(const std::filesystem::path& folder, std::int64_t pid, std::string message) {
  ServiceError error = conflict(std::move(message));
  error.reason = ServiceErrorReason::folder_in_use;
  error.path = folder;
  error.holder_pid = pid;
  return error;
}

ServiceError ServiceError::from_core(const core::CoreError& error) {
  using K = core::CoreErrorKind;
  // Stays Internal if the core error carries a kind the switch doesn't list.
  ServiceErrorKind kind = ServiceErrorKind::Internal;
  switch (error.kind) {
    // Unlike from_io, this doesn't look at the system code: a core io error for a missing file
    // stays Io, not NotFound. The code is still copied below, so callers can check it.
    case K::io: kind = ServiceErrorKind::Io; break;
    case K::invalid_url: kind = ServiceErrorKind::InvalidInput; break;
    case K::config: kind = ServiceErrorKind::Config; break;
    case K::storage: kind = ServiceErrorKind::Storage; break;
    case K::network: kind = ServiceErrorKind::Network; break;
    case K::parse: kind = ServiceErrorKind::InvalidInput; break;
    case K::other: kind = ServiceErrorKind::Internal; break;
  }
  ServiceError out{kind, error.to_string()};
  out.system_error = error.system_error;
  return out;
}

ServiceError ServiceError::background_task_failed(std::string_view description) {
  // The pool reports "worker thread failed: {}"; the cause alone reads better here.
  const std::string pool_prefix = core::async::worker_thread_failed("");
  // substr clamps to the text's length, so a description shorter than the prefix just fails to
  // match and is kept whole. For example, "worker thread failed: disk full" ends up as "background
  // task failed: disk full".
  if (description.substr(0, pool_prefix.size()) == pool_prefix) {
    description.remove_prefix(pool_prefix.size());
  }
  return internal("background task failed: " + std::string(description));
}

}  // namespace quarnel::service
