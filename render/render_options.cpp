/*
 * Builds the settings of a render job, turns script results into the text pairs stored with a
 * page, and makes, words and classifies the layer's errors. The RenderError factories fill just
 * the fields a kind uses, and to_string relies on that when it picks fields by kind.
 * is_browser_gone also starts from the kind, while render_cause lets an explicitly set cause win
 * over it.
 */
#include "render/render_options.h"

#include <algorithm>
#include <array>

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "core/text/unicode.h"

namespace quarnel::render {

std::vector<std::string_view> cdp_resource_types(BlockedResourceKind kind) {
  switch (kind) {
    case BlockedResourceKind::Images: return {"Image"};
    case BlockedResourceKind::Stylesheets: return {"Stylesheet"};
    case BlockedResourceKind::Fonts: return {"Font"};
    case BlockedResourceKind::Media: return {"Media"};
    case BlockedResourceKind::Scripts: return {"Script"};
    // CDP reports XMLHttpRequest and fetch() as separate types, so refusing this one kind takes
    // both names.
    case BlockedResourceKind::Xhr: return {"XHR", "Fetch"};
    case BlockedResourceKind::WebSockets: return {"WebSocket"};
    case BlockedResourceKind::Other: return {"Other", "Ping", "Manifest", "TextTrack", "Prefetch"};
  }
  // Reached only by a value outside the enum. With no default label, compilers can warn when a new
  // kind lacks a case.
  return {};
}

RenderOptions default_render_options() {
  return RenderOptions{};
}

RenderOptions render_options_from_config(const core::CrawlConfig& config) {
  RenderOptions options = default_render_options();
  options.tabs = core::browser_tab_count(config);
  // A timeout of 0 becomes 1 s, not a limit that has passed at once. The explicit type is needed
  // because the literal 1 is an int and std::max takes one type.
  options.render_timeout =
      std::chrono::seconds(std::max<std::uint64_t>(config.timeout_secs, 1));
  options.proxy = config.proxy;
  // Makes a present but empty list, which still asks for a run; leaving it absent would switch the
  // check off.
  if (config.accessibility_checks) options.accessibility_tags.emplace();
  if (config.measure_performance) options.performance = config.performance_profile;
  options.scripts = core::page_scripts(config);
  return options;
}

namespace {

constexpr std::size_t kMaxScriptValueChars = 4000;

// The first `limit` Unicode scalar values of `text`.
std::string first_chars(std::string text, std::size_t limit) {
  // pos counts bytes while count counts characters, so the cut falls between characters: 5000
  // two-byte letters with a limit of 4000 give pos = 8000 of 10000 bytes.
  std::size_t pos = 0;
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) {
    (void)core::next_code_point(text, &pos);
  }
  text.resize(std::min(pos, text.size()));
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> script_values(
    const std::vector<ScriptResult>& results) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ScriptResult& result : results) {
    std::string text;
    // Errors come before the action test, or a failed action would be dropped like a successful
    // one.
    if (result.error) {
      text = "error: " + *result.error;
    } else if (result.action) {
      continue;
    } else if (!result.value || result.value->is_null()) {
      text.clear();
    } else if (result.value->is_string()) {
      text = result.value->as_string();
    } else {
      text = core::json::serialize(*result.value);
    }
    // The cut counts the "error: " prefix too, which leaves 3993 characters of a long error
    // message.
    out.emplace_back(result.name, first_chars(std::move(text), kMaxScriptValueChars));
  }
  return out;
}

RenderError RenderError::unsupported_platform(std::string os, std::string arch) {
  // Filled by position: kind, first, second, third, io_error. cause and http_status keep their
  // defaults, here and in the factories below, so a field added in between would shift the values.
  return {RenderErrorKind::UnsupportedPlatform, std::move(os), std::move(arch), {}, {}};
}
RenderError RenderError::no_browser(std::string text) {
  return {RenderErrorKind::NoBrowser, std::move(text), {}, {}, {}};
}
RenderError RenderError::download(std::string text) {
  return {RenderErrorKind::Download, std::move(text), {}, {}, {}};
}
RenderError RenderError::integrity(std::string what, std::string expected, std::string found) {
  return {RenderErrorKind::Integrity, std::move(what), std::move(expected), std::move(found), {}};
}
RenderError RenderError::install(std::string text) {
  return {RenderErrorKind::Install, std::move(text), {}, {}, {}};
}
RenderError RenderError::launch(std::string text) {
  return {RenderErrorKind::Launch, std::move(text), {}, {}, {}};
}
RenderError RenderError::protocol(std::string text) {
  return {RenderErrorKind::Protocol, std::move(text), {}, {}, {}};
}
RenderError RenderError::navigation(std::string url, std::string reason) {
  return {RenderErrorKind::Navigation, std::move(url), std::move(reason), {}, {}};
}
RenderError RenderError::timeout(std::string text) {
  return {RenderErrorKind::Timeout, std::move(text), {}, {}, {}};
}
RenderError RenderError::script(std::string name, std::string message) {
  return {RenderErrorKind::Script, std::move(name), std::move(message), {}, {}};
}
RenderError RenderError::browser_died() {
  return {RenderErrorKind::BrowserDied, {}, {}, {}, {}};
}
RenderError RenderError::io(std::error_code code, std::string context) {
  return {RenderErrorKind::Io, std::move(context), {}, {}, code};
}
RenderError RenderError::other(std::string text) {
  return {RenderErrorKind::Other, std::move(text), {}, {}, {}};
}

RenderCause render_cause(const RenderError& error) {
  // The value other doubles as "not given": a Download error marked unreachable keeps that cause,
  // an unmarked one ends as other.
  if (error.cause != RenderCause::other) return error.cause;
  switch (error.kind) {
    case RenderErrorKind::UnsupportedPlatform: return RenderCause::unsupported_platform;
    case RenderErrorKind::Integrity: return RenderCause::corrupt_download;
    case RenderErrorKind::Io: return error.io_error ? RenderCause::file_error : RenderCause::other;
    default: return RenderCause::other;
  }
}

std::string RenderError::to_string() const {
  switch (kind) {
    case RenderErrorKind::UnsupportedPlatform:
      return "unsupported platform: " + first + "/" + second +
             " (no Chrome for Testing build; use a system Chrome)";
    case RenderErrorKind::NoBrowser: return "no Chromium available: " + first;
    case RenderErrorKind::Download: return "download failed: " + first;
    case RenderErrorKind::Integrity:
      return "integrity check failed for " + first + ": expected " + second + ", got " + third;
    case RenderErrorKind::Install: return "install failed: " + first;
    case RenderErrorKind::Launch: return "could not launch Chromium: " + first;
    case RenderErrorKind::Protocol: return "browser protocol error: " + first;
    case RenderErrorKind::Navigation: return "navigation to " + first + " failed: " + second;
    case RenderErrorKind::Timeout: return "timed out: " + first;
    case RenderErrorKind::Script: return "script error in `" + first + "`: " + second;
    case RenderErrorKind::BrowserDied: return "the browser process died";
    case RenderErrorKind::Io:
      return "io: " + (first.empty() ? io_error.message() : first + ": " + io_error.message());
    case RenderErrorKind::Other: return first;
  }
  return first;
}

bool is_browser_gone(const RenderError& error) {
  if (error.kind == RenderErrorKind::BrowserDied) return true;
  if (error.kind != RenderErrorKind::Protocol) return false;
  // Signs must be lower-case, as the text is lowered before the search. The size must match the
  // list: a spare slot would hold an empty view, which is found in every text and would make every
  // protocol error look like a lost browser.
  static constexpr std::array<std::string_view, 9> kSigns = {
      "channel",      "websocket",     "ws error",
      "connection",   "closed",        "target closed",
      "session with given id not found", "no such target", "broken pipe"};
  const std::string lowered = core::text::to_lower(error.first);
  return std::any_of(kSigns.begin(), kSigns.end(), [&](std::string_view sign) {
    return lowered.find(sign) != std::string::npos;
  });
}

}  // namespace quarnel::render
