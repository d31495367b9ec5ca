// CoreError: the error value of the crawl engine's libraries (engine,
// fetcher, parser, URL helpers): a kind and a message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::core {

struct CoreError {
  enum class Kind : std::uint8_t { io, invalid_url, config, storage, network, parse, other };

  Kind kind = Kind::other;
  std::string message;

  static CoreError io(std::string m) { return {Kind::io, std::move(m)}; }
  static CoreError invalid_url(std::string m) { return {Kind::invalid_url, std::move(m)}; }
  static CoreError config(std::string m) { return {Kind::config, std::move(m)}; }
  static CoreError storage(std::string m) { return {Kind::storage, std::move(m)}; }
  static CoreError network(std::string m) { return {Kind::network, std::move(m)}; }
  static CoreError parse(std::string m) { return {Kind::parse, std::move(m)}; }
  static CoreError other(std::string m) { return {Kind::other, std::move(m)}; }

  // "io: ...", "invalid url: ...", ...; an `other` error shows its message alone.
  std::string to_string() const {
    static constexpr std::string_view kPrefixes[] = {"io: ",      "invalid url: ", "config: ",
                                                     "storage: ", "network: ",     "parse: ",
                                                     ""};
    return std::string(kPrefixes[static_cast<int>(kind)]) + message;
  }

  friend bool operator==(const CoreError&, const CoreError&) = default;
};

}  // namespace quarnel::core
