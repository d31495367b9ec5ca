// One line of a server access log: the Combined/Common grammar of Apache and
// nginx (optionally led by a virtual host) and the W3C extended grammar whose
// columns a "#Fields:" header names. Only the request target, host, user
// agent, size, time and status are read; no address or other field is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/logs/known_bots.h"

namespace quarnel::analysis {

enum class LogFormat : std::uint8_t { automatic = 0, combined = 1, w3c = 2 };

// "auto", "combined", "w3c"; none for another text.
std::optional<LogFormat> log_format_from_name(std::string_view name);
std::string_view log_format_name(LogFormat format);

struct LogLine {
  std::string path;                       // a path with query, or an absolute URL
  std::optional<std::string> host;        // as the line names it
  std::optional<std::string> user_agent;
  std::uint64_t bytes = 0;
  LogTime time{};
  std::uint16_t status = 0;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Column positions of a W3C file, from its "#Fields:" header.
struct W3cFields {
  std::size_t date = 0, time = 0, uri = 0, status = 0;
  std::optional<std::size_t> query, bytes, user_agent, host;
  friend bool operator==(const W3cFields&, const W3cFields&) = default;
};

// Split at ASCII white space, empty words dropped, ASCII lower-cased.
std::vector<std::string> split_words(std::string_view text);

// The positions named by the field list of a "#Fields:" header (the text
// after "#Fields:"); none when date, time, the URI stem or the status is
// missing.
std::optional<W3cFields> read_w3c_fields(std::string_view field_list);

std::optional<LogLine> parse_combined_line(std::string_view line);
std::optional<LogLine> parse_w3c_line(std::string_view line, const W3cFields& fields);

// "%d/%b/%Y:%H:%M:%S %z" in UTC ("10/Oct/2024:13:55:36 +0200").
std::optional<LogTime> parse_combined_time(std::string_view text);

}  // namespace quarnel::analysis
