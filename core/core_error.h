#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quarnel::core {

// The error value of the engine's libraries. The kinds keep this order; the
// shown form is "kind: message" except for `other`, which is the message alone.
enum class CoreErrorKind { io, invalid_url, config, storage, network, parse, other };

struct CoreError {
  CoreErrorKind kind = CoreErrorKind::other;
  std::string message;
  // Set for io errors that came from the operating system.
  std::error_code system_error;

  static CoreError io(std::string message, std::error_code code = {});
  static CoreError invalid_url(std::string message);
  static CoreError config(std::string message);
  static CoreError storage(std::string message);
  static CoreError network(std::string message);
  static CoreError parse(std::string message);
  static CoreError other(std::string message);

  std::string to_string() const;
  bool operator==(const CoreError& other) const = default;
};

std::string_view core_error_prefix(CoreErrorKind kind);

// The system's error as the portable number (errno) a record keeps; none
// for no error or one of another category, whose number would read as a
// different cause.
std::optional<std::int64_t> portable_error_number(const std::error_code& code);

}  // namespace quarnel::core
