/*
 * Reads a body line by line in a single pass, sorting the records it knows into groups and
 * sitemaps. Two pieces of state carry over between lines: the group now being filled and whether
 * the last group record was a user-agent line. Patterns are normalised as they are stored, so
 * matching needs no further work on them.
 */
#include "core/robots/robots_txt.h"

#include <cmath>
#include <cstdlib>

#include "core/robots/path_pattern.h"
#include "core/text/ascii.h"

namespace quarnel::core::robots {
namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Copies the value because strtod needs a terminating NUL. "2.5" gives 2.5; an empty value, "2s",
// "-1" and "inf" give none.
std::optional<double> parse_delay(std::string_view value) {
  std::string text(value);
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace

RobotsTxt parse_robots_txt(std::string_view body) {
  if (body.size() > kMaxRobotsBytes) {
    body = body.substr(0, kMaxRobotsBytes);
    size_t last_break = body.find_last_of("\r\n");
    body = body.substr(0, last_break == std::string_view::npos ? 0 : last_break);
  }
  // Left in place, the mark would become part of the first key, and "User-agent" would not be
  // recognised.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);

  RobotsTxt file;
  RobotsGroup* group = nullptr;
  // Consecutive user-agent lines share one group; any other group line
  // ends the run, so the next user-agent line starts a new group.
  bool in_agent_run = false;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    // After "\r\n" the next line starts at the "\n" and is empty, so it is skipped for lack of a
    // colon.
    start = end + 1;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = text::ascii_lower(trim_blanks(line.substr(0, colon)));
    std::string_view value = trim_blanks(line.substr(colon + 1));

    if (key == "user-agent") {
      if (!in_agent_run) {
        file.groups.emplace_back();
        // Appending may move the groups, so the pointer is taken anew after each append.
        group = &file.groups.back();
        in_agent_run = true;
      }
      group->user_agents.emplace_back(value);
    } else if (key == "allow" || key == "disallow") {
      // Set before the empty-value check: a bare "Disallow:" also ends the run.
      in_agent_run = false;
      // Rules before the first user-agent line belong to no group; an empty
      // value restricts nothing.
      if (!group || value.empty()) continue;
      std::string pattern;
      // "private" is stored as "/private", while "*.pdf" keeps its leading star.
      if (value.front() != '/' && value.front() != '*') pattern += '/';
      pattern += value;
      group->rules.push_back({key == "allow", normalize_robots_path(pattern)});
    } else if (key == "crawl-delay") {
      in_agent_run = false;
      if (group && !group->crawl_delay) group->crawl_delay = parse_delay(value);
    } else if (key == "sitemap") {
      // Leaves in_agent_run alone, so user-agent lines on both sides of a sitemap line share a
      // group.
      if (!value.empty()) file.sitemaps.emplace_back(value);
    }
  }
  return file;
}

}  // namespace quarnel::core::robots
