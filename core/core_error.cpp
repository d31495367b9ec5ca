/*
 * Builds the engine's error values and turns them into text or into a number fit for storing. The
 * named constructors fix the kind and take over the message, and to_string puts the kind's prefix
 * in front of it.
 */
#include "core/core_error.h"

#include <utility>

namespace quarnel::core {

// The one constructor here that takes a system code; the others leave it empty, which
// portable_error_number reports as no number.
CoreError CoreError::io(std::string message, std::error_code code) {
  return {CoreErrorKind::io, std::move(message), code};
}
CoreError CoreError::invalid_url(std::string message) {
  return {CoreErrorKind::invalid_url, std::move(message), {}};
}
CoreError CoreError::config(std::string message) {
  return {CoreErrorKind::config, std::move(message), {}};
}
CoreError CoreError::storage(std::string message) {
  return {CoreErrorKind::storage, std::move(message), {}};
}
CoreError CoreError::network(std::string message) {
  return {CoreErrorKind::network, std::move(message), {}};
}
CoreError CoreError::parse(std::string message) {
  return {CoreErrorKind::parse, std::move(message), {}};
}
CoreError CoreError::other(std::string message) {
  return {CoreErrorKind::other, std::move(message), {}};
}

std::string_view core_error_prefix(CoreErrorKind kind) {
  switch (kind) {
    case CoreErrorKind::io: return "io: ";
    case CoreErrorKind::invalid_url: return "invalid url: ";
    case CoreErrorKind::config: return "config: ";
    case CoreErrorKind::storage: return "storage: ";
    case CoreErrorKind::network: return "network: ";
    case CoreErrorKind::parse: return "parse: ";
    case CoreErrorKind::other: return "";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it is then
  // shown without a prefix.
  return "";
}

std::string CoreError::to_string() const {
  std::string shown(core_error_prefix(kind));
  shown += message;
  return shown;
}

std::optional<std::int64_t> portable_error_number(const std::error_code& code) {
  // Zero means success in whichever category, so it is ruled out before the category is looked at.
  if (!code) return std::nullopt;
  if (code.category() == std::generic_category()) return code.value();
  // System codes need translating where they differ from errno. On Windows, access denied is 5 and
  // becomes EACCES, 13; stored as it is, 5 would read as EIO.
  if (code.category() == std::system_category()) return code.default_error_condition().value();
  return std::nullopt;
}

}  // namespace quarnel::core
