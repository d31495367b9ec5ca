#include "render/collector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "render/cdp_values.h"

namespace json = quarnel::core::json;

namespace quarnel::render {

namespace {

// A CDP number as a count of T: negative or not a number gives 0, too
// large gives T's maximum.
template <class T>
T clamp_count(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

std::optional<std::uint32_t> position_of(const json::Value& v, std::string_view key) {
  auto n = number_of(v, key);
  if (!n) return std::nullopt;
  return clamp_count<std::uint32_t>(*n);
}

bool is_favicon(std::string_view url) {
  auto parsed = core::Url::parse(url);
  return parsed && parsed->pathname() == "/favicon.ico";
}

// The text of a console argument (a CDP remote object).
std::string argument_text(const json::Value& argument) {
  if (const json::Value* value = member(argument, "value")) {
    if (value->is_string()) return value->as_string();
    return json::serialize(*value);
  }
  if (auto unserializable = text_of(argument, "unserializableValue")) return *unserializable;
  if (auto description = text_of(argument, "description")) return *description;
  return {};
}

bool has_console_room(const CollectorState& state) {
  return state.console.size() < state.max_console_messages;
}

}  // namespace

std::string first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Trailing White_Space: keep up to the end of the last other character.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    const char32_t c = core::next_code_point(line, &pos);
    if (!core::text::is_white_space(c)) keep = pos;
  }
  return std::string(line.substr(0, keep));
}

std::string_view resource_type_name(std::string_view cdp_type) {
  static constexpr std::string_view kNames[] = {
      "Document", "Stylesheet", "Image",     "Media",    "Font", "Script",     "TextTrack",
      "XHR",      "Fetch",      "Prefetch",  "EventSource", "WebSocket", "Manifest", "SignedExchange",
      "Ping",     "CSPViolationReport", "Preflight", "FedCM", "Other"};
  for (std::string_view name : kNames) {
    if (name == cdp_type) return name;
  }
  return "Other";
}

bool CollectorState::document_loading() const {
  if (!in_flight_documents.empty()) return true;
  if (!main_frame_id || lifecycle.empty()) return false;
  const LifecycleEvent* init = nullptr;
  for (auto it = lifecycle.rbegin(); it != lifecycle.rend(); ++it) {
    if (it->frame_id == *main_frame_id && it->name == "init") {
      init = &*it;
      break;
    }
  }
  if (!init) return false;
  return std::none_of(lifecycle.begin(), lifecycle.end(), [&](const LifecycleEvent& e) {
    return e.frame_id == *main_frame_id && e.name == "load" && e.loader_id == init->loader_id;
  });
}

bool CollectorState::load_fired(std::string_view loader_id) const {
  if (!main_frame_id || lifecycle.empty()) return false;
  auto loaded = [&](std::string_view loader) {
    return std::any_of(lifecycle.begin(), lifecycle.end(), [&](const LifecycleEvent& e) {
      return e.frame_id == *main_frame_id && e.name == "load" && e.loader_id == loader;
    });
  };
  if (loaded(loader_id)) return true;
  // After this navigation's init, a later main-frame init means the page
  // navigated again (a script redirect, say): follow the newest one.
  bool seen = false;
  std::optional<std::string_view> later;
  for (const LifecycleEvent& e : lifecycle) {
    if (e.frame_id != *main_frame_id || e.name != "init") continue;
    if (!seen) {
      seen = e.loader_id == loader_id;
      continue;
    }
    later = e.loader_id;
  }
  if (!later || *later == loader_id) return false;
  return loaded(*later);
}

std::vector<RequestRecord> CollectorState::take_requests() {
  for (const std::string& id : blocked_ids) {
    auto it = request_index.find(id);
    if (it != request_index.end() && it->second < requests.size()) requests[it->second].blocked = true;
  }
  blocked_ids.clear();
  return std::exchange(requests, {});
}

void CollectorState::apply(std::string_view method, const json::Value& params) {
  const auto now = std::chrono::steady_clock::now();
  auto known = [this](const json::Value& p) -> RequestRecord* {
    auto id = text_of(p, "requestId");
    if (!id) return nullptr;
    auto it = request_index.find(*id);
    if (it == request_index.end() || it->second >= requests.size()) return nullptr;
    return &requests[it->second];
  };
  auto settle = [this](const json::Value& p) {
    if (auto id = text_of(p, "requestId")) {
      in_flight.erase(*id);
      in_flight_documents.erase(*id);
    }
  };

  if (method == "Network.requestWillBeSent") {
    last_activity = now;
    const json::Value* request = member(params, "request");
    if (!request) return;
    const std::string url = text_or_empty(*request, "url");
    if (url.starts_with("data:")) return;
    const std::string_view type = resource_type_name(text_or_empty(params, "type"));
    if (type == "Other" && is_favicon(url)) return;
    const std::string id = text_or_empty(params, "requestId");
    if (const json::Value* redirect = member(params, "redirectResponse")) {
      if (RequestRecord* previous = known(params)) {
        if (auto status = number_of(*redirect, "status")) previous->status = clamp_count<std::uint16_t>(*status);
      }
    }
    if (type != "Ping" && type != "WebSocket" && type != "EventSource" && type != "CSPViolationReport") {
      in_flight.insert(id);
      if (type == "Document") in_flight_documents.insert(id);
    }
    if (capture_requests && requests.size() < max_requests) {
      RequestRecord record;
      record.url = url + text_or_empty(*request, "urlFragment");
      record.method = text_or_empty(*request, "method");
      record.resource_type = std::string(type);
      record.document_url = text_or_empty(params, "documentURL");
      requests.push_back(std::move(record));
      request_index[id] = requests.size() - 1;
    }
    return;
  }
  if (method == "Network.responseReceived") {
    last_activity = now;
    const json::Value* response = member(params, "response");
    if (!response) return;
    const std::uint16_t status = clamp_count<std::uint16_t>(number_of(*response, "status").value_or(0));
    if (RequestRecord* record = known(params)) {
      record->status = status;
      if (auto mime = text_of(*response, "mimeType")) record->mime_type = *mime;
      record->from_cache = flag_of(*response, "fromDiskCache") || flag_of(*response, "fromPrefetchCache") ||
                           flag_of(*response, "fromServiceWorker");
    }
    if (text_or_empty(params, "type") == "Document") {
      documents.push_back({text_or_empty(params, "frameId"), text_or_empty(*response, "url"), status});
    }
    return;
  }
  if (method == "Network.loadingFinished") {
    last_activity = now;
    settle(params);
    if (RequestRecord* record = known(params)) {
      record->encoded_bytes = clamp_count<std::uint64_t>(number_of(params, "encodedDataLength").value_or(0));
    }
    return;
  }
  if (method == "Network.loadingFailed") {
    last_activity = now;
    settle(params);
    if (RequestRecord* record = known(params)) {
      const std::string error = text_or_empty(params, "errorText");
      record->failed = error;
      if (member(params, "blockedReason") || error.find("BLOCKED") != std::string::npos) record->blocked = true;
    }
    return;
  }
  if (method == "Network.requestServedFromCache") {
    if (RequestRecord* record = known(params)) record->from_cache = true;
    return;
  }
  if (method == "Page.lifecycleEvent") {
    last_activity = now;
    lifecycle.push_back({text_or_empty(params, "frameId"), text_or_empty(params, "loaderId"),
                         text_or_empty(params, "name")});
    return;
  }
  if (method == "Runtime.consoleAPICalled") {
    const std::string type = text_or_empty(params, "type");
    ConsoleLevel level;
    if (type == "debug") {
      level = ConsoleLevel::debug;
    } else if (type == "info") {
      level = ConsoleLevel::info;
    } else if (type == "warning") {
      level = ConsoleLevel::warning;
    } else if (type == "error" || type == "assert") {
      level = ConsoleLevel::error;
    } else if (type == "log" || type == "dir" || type == "dirxml" || type == "table" || type == "trace") {
      level = ConsoleLevel::log;
    } else {
      return;  // clear, groups, profiles, count, timeEnd
    }
    std::string text;
    if (const json::Value* args = member(params, "args"); args && args->is_array()) {
      const json::Array& list = args->as_array();
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += ' ';
        text += argument_text(list[i]);
      }
    }
    if (type == "assert") text = "Assertion failed: " + text;
    ConsoleMessage message{level, ConsoleSource::console, first_line(text), std::nullopt, std::nullopt, std::nullopt};
    if (const json::Value* stack = member(params, "stackTrace")) {
      const json::Value* frames = member(*stack, "callFrames");
      if (frames && frames->is_array() && !frames->as_array().empty()) {
        const json::Value& frame = frames->as_array().front();
        if (auto url = text_of(frame, "url"); url && !url->empty()) message.url = *url;
        message.line = position_of(frame, "lineNumber").value_or(0);
        message.column = position_of(frame, "columnNumber").value_or(0);
      }
    }
    if (has_console_room(*this)) console.push_back(std::move(message));
    return;
  }
  if (method == "Runtime.exceptionThrown") {
    const json::Value* details = member(params, "exceptionDetails");
    if (!details) return;
    PageError error;
    const json::Value* exception = member(*details, "exception");
    const std::string details_text = text_or_empty(*details, "text");
    if (auto description = exception ? text_of(*exception, "description") : std::nullopt) {
      error.stack = *description;
      error.message = first_line(*description);
    } else if (const json::Value* value = exception ? member(*exception, "value") : nullptr) {
      error.message = details_text + " " + (value->is_string() ? value->as_string() : json::serialize(*value));
    } else {
      error.message = details_text;
    }
    error.url = text_of(*details, "url");
    error.line = position_of(*details, "lineNumber");
    error.column = position_of(*details, "columnNumber");
    if (has_console_room(*this)) {
      console.push_back({ConsoleLevel::error, ConsoleSource::exception, error.message, error.url, error.line,
                         error.column});
    }
    page_errors.push_back(std::move(error));
    return;
  }
  if (method == "Log.entryAdded") {
    const json::Value* entry = member(params, "entry");
    if (!entry) return;
    const std::string source = text_or_empty(*entry, "source");
    const std::string level_text = text_or_empty(*entry, "level");
    const ConsoleSource from = source == "network"    ? ConsoleSource::network
                               : source == "security" ? ConsoleSource::security
                                                      : ConsoleSource::browser;
    const ConsoleLevel level = level_text == "verbose"   ? ConsoleLevel::debug
                               : level_text == "info"    ? ConsoleLevel::info
                               : level_text == "warning" ? ConsoleLevel::warning
                                                         : ConsoleLevel::error;
    const std::optional<std::string> url = text_of(*entry, "url");
    if (from == ConsoleSource::network && url && is_favicon(*url)) return;
    const std::string text = text_or_empty(*entry, "text");
    const std::optional<std::uint32_t> line = position_of(*entry, "lineNumber");
    const bool duplicate = std::any_of(console.begin(), console.end(), [&](const ConsoleMessage& m) {
      return m.text == text && m.url == url && m.line == line && m.level == level;
    });
    if (duplicate) return;
    if (has_console_room(*this)) console.push_back({level, from, first_line(text), url, line, std::nullopt});
    return;
  }
}

CollectorAttachment& CollectorAttachment::operator=(CollectorAttachment&& other) noexcept {
  if (this != &other) {
    stop();
    tab_ = std::move(other.tab_);
    other.tab_.reset();
  }
  return *this;
}

void CollectorAttachment::stop() {
  if (tab_) tab_->connection->remove_handler(tab_->session_id);
  tab_.reset();
}

namespace {

// What the interception of one paused request does.
void on_request_paused(CdpConnection& connection, const std::string& session, CollectorState& state, const std::unordered_set<std::string>& blocked,
                       const std::optional<AuthHeader>& auth, const json::Value& params) {
  const std::string fetch_id = text_or_empty(params, "requestId");
  const std::string type(resource_type_name(text_or_empty(params, "resourceType")));
  if (blocked.contains(type)) {
    if (auto network_id = text_of(params, "networkId")) {
      std::lock_guard lock(state.mutex);
      state.blocked_ids.insert(*network_id);
    }
    connection.send("Fetch.failRequest",
                    json::Object{{"requestId", json::Value(fetch_id)}, {"errorReason", json::Value("BlockedByClient")}},
                    session);
    return;
  }
  json::Object continued{{"requestId", json::Value(fetch_id)}};
  const json::Value* request = member(params, "request");
  if (auth && request) {
    auto url = core::Url::parse(text_or_empty(*request, "url"));
    const json::Value* headers = member(*request, "headers");
    bool has_authorization = false;
    if (headers && headers->is_object()) {
      for (const json::Member& h : headers->as_object()) {
        has_authorization |= core::text::ascii_iequals(h.key, "authorization");
      }
    }
    if (url && url->origin() == auth->origin && !has_authorization) {
      json::Array list;
      if (headers && headers->is_object()) {
        for (const json::Member& h : headers->as_object()) {
          list.push_back(json::Object{{"name", json::Value(h.key)},
                                      {"value", json::Value(h.value.is_string() ? h.value.as_string() : std::string())}});
        }
      }
      list.push_back(json::Object{{"name", json::Value("Authorization")}, {"value", json::Value(auth->value)}});
      continued.insert_or_assign("headers", json::Value(std::move(list)));
    }
  }
  connection.send("Fetch.continueRequest", std::move(continued), session);
}

}  // namespace

boost::asio::awaitable<core::Result<CollectorAttachment, RenderError>> collect_page_events(
    const CdpTab& tab, std::shared_ptr<CollectorState> state, const std::vector<BlockedResourceKind>& blocked_kinds,
    std::optional<AuthHeader> auth_header) {
  std::unordered_set<std::string> blocked;
  for (BlockedResourceKind kind : blocked_kinds) {
    for (std::string_view name : cdp_resource_types(kind)) blocked.insert(std::string(name));
  }
  const bool intercept = !blocked_kinds.empty() || auth_header.has_value();
  // The handler lives in the connection, so it holds the connection weakly.
  std::weak_ptr<CdpConnection> weak = tab.connection;
  tab.connection->set_handler(
      tab.session_id, [weak, session = tab.session_id, state, blocked, auth_header, intercept](
                          std::string_view method, const json::Value& params) {
        if (method == "Fetch.requestPaused") {
          if (!intercept) return;
          if (auto connection = weak.lock()) on_request_paused(*connection, session, *state, blocked, auth_header, params);
          return;
        }
        {
          std::lock_guard lock(state->mutex);
          state->apply(method, params);
        }
        if (method == "Page.lifecycleEvent" || method == "Network.loadingFinished" ||
            method == "Network.loadingFailed") {
          state->changed.notify_all();
        }
      });
  CollectorAttachment attachment(tab);
  if (tab.connection->finished()) co_return core::fail(RenderError::protocol(std::string(kConnectionClosed)));
  if (!intercept) co_return attachment;

  json::Array patterns;
  if (auth_header) {
    patterns.push_back(json::Object{{"urlPattern", json::Value("*")}, {"requestStage", json::Value("Request")}});
  } else {
    for (BlockedResourceKind kind : blocked_kinds) {
      for (std::string_view name : cdp_resource_types(kind)) {
        patterns.push_back(json::Object{{"urlPattern", json::Value("*")},
                                        {"resourceType", json::Value(name)},
                                        {"requestStage", json::Value("Request")}});
      }
    }
  }
  json::Object enable_params;
  enable_params.insert_or_assign("patterns", json::Value(std::move(patterns)));
  auto enabled = co_await tab.call("Fetch.enable", std::move(enable_params));
  if (!enabled) co_return core::fail(RenderError::protocol(enabled.error().message));
  co_return attachment;
}

}  // namespace quarnel::render
